#include "filenamebytes.h"

#include <algorithm>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool continuation(quint8 byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence at bytes[at] and its length; 0 when it is none (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, past U+10FFFF).
int sequence(QByteArrayView bytes, qsizetype at, char32_t *point)
{
    const auto byte = [&](qsizetype i) { return quint8(bytes[at + i]); };
    const quint8 lead = byte(0);
    int length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        *point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!continuation(byte(i)))
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *point = value;
    return length;
}

void appendUtf8(QByteArray &out, char32_t point)
{
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xC0 | (point >> 6));
        out += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += char(0xE0 | (point >> 12));
        out += char(0x80 | ((point >> 6) & 0x3F));
        out += char(0x80 | (point & 0x3F));
    } else {
        out += char(0xF0 | (point >> 18));
        out += char(0x80 | ((point >> 12) & 0x3F));
        out += char(0x80 | ((point >> 6) & 0x3F));
        out += char(0x80 | (point & 0x3F));
    }
}

} // namespace

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t point = 0;
        const int length = sequence(bytes, at, &point);
        if (length == 0) {
            name += QChar(char16_t(kEscapeBase + quint8(bytes[at])));
            ++at;
            continue;
        }
        name += QString::fromUcs4(&point, 1);
        at += length;
    }
    return name;
}

QByteArray fileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name.at(at).unicode();
        if (QChar::isHighSurrogate(unit) && at + 1 < name.size() && name.at(at + 1).isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, name.at(at + 1).unicode()));
            ++at;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes += char(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate no byte stands for: as Qt writes it.
            appendUtf8(bytes, 0xFFFD);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString displayFileName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF)
            shown += QLatin1String("\\x") + QString::number(uint(unit - kEscapeBase), 16).toUpper(); // 0x80-0xFF: two digits
        else
            shown += c;
    }
    return shown;
}

bool holdsUndecodedBytes(const QString &name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF;
    });
}
