#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>

// RFC 4180: a field with a comma, a double quote, CR or LF goes in double quotes with its quotes
// doubled; records end in CR LF. Text is UTF-8.
QString csvField(QStringView text);
QByteArray csvRecord(const QStringList &fields);
