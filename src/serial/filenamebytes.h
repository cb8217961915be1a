#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A file name as a POSIX system holds it (bytes) and as the program carries it (a QString). Bytes
// that are not UTF-8 become U+DC80..U+DCFF, one per byte (Python's "surrogateescape"), which no
// UTF-8 name can hold: a name from the command line reaches open() exactly as it was given,
// where Qt's own conversion would put U+FFFD in its place and create another file.
QString fileNameFromBytes(QByteArrayView bytes);
QByteArray fileNameBytes(const QString &name);
