#include "numbers.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <set>

namespace lux {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::optional<quint8> toByte(double value)
{
    if (value < 0 || value > 255)
        return std::nullopt;
    return quint8(value);
}

} // namespace

std::optional<double> parseNumber(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    // Check the grammar by hand; strtod alone would also take inf, nan and hex.
    qsizetype i = begin;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissaDigits = 0;
    while (i < end && isDigit(text[i]))
        ++i, ++mantissaDigits;
    if (i < end && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < end && isDigit(text[i]))
            ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < end && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != end)
        return std::nullopt;

    // Only ASCII is left, so Latin-1 is exact. from_chars ignores the process locale (Qt sets it
    // from the environment, and a German one would read "2.5" as 2), but takes no '+'.
    if (text[begin] == QLatin1Char('+'))
        ++begin;
    const QByteArray ascii = text.sliced(begin, end - begin).toLatin1();
    double value = 0;
    const auto [last, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    // Out of range (1e309, also 1e-400) counts as not a number rather than as infinity or zero.
    if (error != std::errc() || last != ascii.constData() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
    return std::nearbyint(value);
}

std::optional<quint8> floorByte(QStringView text)
{
    const auto number = parseNumber(text);
    if (!number)
        return std::nullopt;
    return toByte(std::floor(*number));
}

std::optional<quint8> roundByte(QStringView text)
{
    const auto number = parseNumber(text);
    if (!number)
        return std::nullopt;
    return toByte(roundHalfEven(*number));
}

std::optional<quint8> stationByte(QStringView text)
{
    const auto byte = floorByte(text);
    if (!byte || *byte > kHighestStation)
        return std::nullopt;
    return byte;
}

QList<int> parseStationList(QStringView text)
{
    std::set<int> stations;
    for (const QStringView raw : text.split(QLatin1Char(','))) {
        const QStringView item = raw.trimmed();
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = (dash < 0 ? item : item.left(dash)).trimmed().toInt(&firstOk);
        const int last = (dash < 0 ? item : item.sliced(dash + 1)).trimmed().toInt(&lastOk);
        if (!firstOk || !lastOk || first < 1 || last > kHighestStation || first > last)
            return {};
        for (int station = first; station <= last; ++station)
            stations.insert(station);
    }
    return QList<int>(stations.begin(), stations.end());
}

} // namespace lux
