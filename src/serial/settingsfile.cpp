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
    qsizetype pos = 0;
    const auto port = takeNumber(content, pos);
    if (!port)
        return std::nullopt;
    // A number ends at its last digit; one separator (comma or line end) may follow, with blanks
    // around it.
    while (pos < content.size() && (content[pos] == ' ' || content[pos] == '\t'))
        ++pos;
    if (pos < content.size() && content[pos] == ',')
        ++pos;
    else {
        const qsizetype before = pos;
        while (pos < content.size() && (content[pos] == '\r' || content[pos] == '\n'))
            ++pos;
        // Without a comma or a line end, at least a blank must have separated the two.
        if (pos == before && (pos == 0 || (content[pos - 1] != ' ' && content[pos - 1] != '\t')))
            return std::nullopt;
    }
    const auto rate = takeNumber(content, pos);
    if (!rate)
        return std::nullopt;
    // A number must end at a separator, not run into text ("3,96x00").
    if (pos < content.size() && content[pos] != ',' && content[pos] != ' ' && content[pos] != '\t'
        && content[pos] != '\r' && content[pos] != '\n')
        return std::nullopt;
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
