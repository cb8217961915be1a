#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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
    QFile file(QDir(dir).filePath(QLatin1String(kSettingsFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file is one short line; a huge file is not ours.
    return parsePortSettings(file.read(4096));
}

bool writePortSettings(const QString &dir, const PortSettings &settings)
{
    QSaveFile file(QDir(dir).filePath(QLatin1String(kSettingsFileName)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line = formatPortSettings(settings);
    // Flush before committing: Qt 6.4's commit() reports success when the buffered bytes fail to
    // reach the disk (full disk, size limit) and then renames an empty file over the old one.
    if (file.write(line) != line.size() || !file.flush()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}
