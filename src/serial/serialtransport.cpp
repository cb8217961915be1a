#include "serialtransport.h"
#include "transportlog.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcTransport, "lux.transport", QtWarningMsg)

QString rateRefusedText(qint32 baud)
{
    return SerialTransport::tr("驱动不接受 %1 波特率").arg(baud);
}

bool LineSettings::parse(const QString &text, LineSettings *out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    LineSettings line;
    line.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || line.baud <= 0)
        return false;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        line.parity = Parity::None;
    else if (parity == QLatin1String("E"))
        line.parity = Parity::Even;
    else if (parity == QLatin1String("O"))
        line.parity = Parity::Odd;
    else if (parity == QLatin1String("M"))
        line.parity = Parity::Mark;
    else if (parity == QLatin1String("S"))
        line.parity = Parity::Space;
    else
        return false;
    line.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || line.dataBits < 5 || line.dataBits > 8)
        return false;
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        line.stopBits = StopBits::One;
    else if (stop == QLatin1String("1.5"))
        line.stopBits = StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        line.stopBits = StopBits::Two;
    else
        return false;
    line.direction = out->direction;
    *out = line;
    return true;
}
