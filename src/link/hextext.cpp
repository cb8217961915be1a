/*
 * Turns bytes into spaced hex text. Both traces use the same byte formatter and differ only in the
 * side the space goes on.
 */
#include "hextext.h"

namespace lux {

namespace {
constexpr char digits[] = "0123456789ABCDEF";
}

QString formatHex(quint8 byte)
{
    // High nibble first: 0xA5 splits into 10 and 5, giving "A5".
    const QChar text[2] = { QChar(digits[byte >> 4]), QChar(digits[byte & 0x0F]) };
    return QString(text, 2);
}

QString requestTrace(QByteArrayView bytes)
{
    QString trace;
    trace.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        trace += formatHex(quint8(c));
        trace += QLatin1Char(' ');
    }
    return trace;
}

QString receiveTrace(QByteArrayView bytes)
{
    QString trace;
    trace.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        trace += QLatin1Char(' ');
        trace += formatHex(quint8(c));
    }
    return trace;
}

} // namespace lux
