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

// The name as a message shows it: each byte that is not UTF-8 as \xHH ("caf\xE9.csv"), so a
// message never shows a replacement character where the name holds a byte.
QString displayFileName(const QString &name);
// Whether the name holds a byte that is not UTF-8 (and so cannot pass through Qt's own conversion).
bool holdsUndecodedBytes(const QString &name);
