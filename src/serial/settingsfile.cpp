#include "settingsfile.h"

#include "settingsfiles.h"

#include <QDir>

#include <limits>

namespace {

// Reads a signed decimal integer at pos, skipping blanks before it.
std::optional<qint16> takeNumber(QByteArrayView text, qsizetype &pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    const qsizetype first = pos;
    qint64 value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos++] - '0');
        if (value > std::numeric_limits<qint16>::max() + 1)
            return std::nullopt;
    }
    if (pos == first)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(value);
}

} // namespace

std::optional<PortSettings> parsePortSettings(QByteArrayView content)
{
    const auto isBlank = [&](qsizetype at) { return content[at] == ' ' || content[at] == '\t'; };
    const auto isLineEnd = [&](qsizetype at) { return content[at] == '\r' || content[at] == '\n'; };

    qsizetype pos = 0;
    // A line end may come before the first number as well as blanks.
    while (pos < content.size() && (isBlank(pos) || isLineEnd(pos)))
        ++pos;
    const auto port = takeNumber(content, pos);
    if (!port)
        return std::nullopt;
    // Between the numbers: blanks and line ends, with at most one comma among them. At least one of
    // them, so that a number running into text ("4.5", "4x") does not count as a separator.
    const qsizetype numberEnd = pos;
    bool comma = false;
    while (pos < content.size()) {
        if (content[pos] == ',' && !comma)
            comma = true;
        else if (!isBlank(pos) && !isLineEnd(pos))
            break;
        ++pos;
    }
    if (pos == numberEnd)
        return std::nullopt;
    const auto rate = takeNumber(content, pos);
    if (!rate)
        return std::nullopt;
    // Whatever follows the rate is not read: "3,9600abc" is port 3 at 9600 baud.
    return PortSettings{ *port, *rate };
}

QByteArray formatPortSettings(const PortSettings &settings)
{
    return QByteArray::number(settings.commNum) + ',' + QByteArray::number(settings.commRate) + "\r\n";
}

std::optional<PortSettings> readPortSettings(const QString &dir)
{
    // The file is one short line; a huge file is not ours, and only its start is read. A link, a
    // FIFO or a directory in its place is not read at all (settingsfiles.h).
    const SettingsFileRead read = readSettingsFile(QDir(dir).filePath(QLatin1String(kSettingsFileName)),
                                                   kCommSetReadLimit, true);
    if (read.state != SettingsFileRead::State::Read)
        return std::nullopt;
    return parsePortSettings(read.content);
}

bool writePortSettings(const QString &dir, const PortSettings &settings, QString *problem)
{
    // Written beside it and renamed over it: never through a link, and a crash or a full disk
    // leaves the previous file as it was.
    return replaceSettingsFile(QDir(dir).filePath(QLatin1String(kSettingsFileName)), formatPortSettings(settings),
                               problem);
}
