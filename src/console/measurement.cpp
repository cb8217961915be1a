// 单次, 循环, 停止 and 主动上传模式: the measurement query, its timed loop and the arming for the
// sensor's own uploads.
#include "frmmain.h"

#include "link/numbers.h"
#include "master/modbusmaster.h"
#include "serial/commcontrol.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kMaxRegisters = 24;
constexpr double kMinInterval = 50;
constexpr double kMaxInterval = 60000;
} // namespace

void frmMain::refuseQuery(const QString &text)
{
    // From a loop tick the box would come back with every tick; stop the loop as 停止 would, so
    // the operator can correct the field and start again.
    if (m_inTick)
        Timer2->stop();
    showMessage(text);
}

void frmMain::queryOnce()
{
    PictureShow->setVisible(true);

    const struct
    {
        QLineEdit *field;
        const char *message;
    } numericFields[] = {
        { txtStationID, QT_TR_NOOP("你输入的设备地址格式有误!") },
        { txtFunID, QT_TR_NOOP("你输入的功能码格式有误!") },
        { txtDataLength, QT_TR_NOOP("你输入的数据长度格式有误!") },
        { txtStartID, QT_TR_NOOP("你输入的起始地址格式有误!") },
    };
    for (const auto &check : numericFields) {
        if (!lux::parseNumber(check.field->text())) {
            refuseQuery(tr(check.message));
            return;
        }
    }
    // A station outside the bus's addresses would go out as 0, the broadcast.
    const auto station = lux::stationByte(txtStationID->text());
    if (!station) {
        refuseQuery(tr("你输入的设备地址格式有误,正确的值应该为0-247!"));
        return;
    }
    if (*station == lux::kBroadcastStation) {
        refuseQuery(tr("设备地址 0 是广播地址，读取不会有任何设备应答，请输入 1-247!"));
        return;
    }
    const double registers = std::floor(*lux::parseNumber(txtDataLength->text()));
    if (registers < 1 || registers > kMaxRegisters) {
        refuseQuery(tr("你输入的数据长度格式有误,正确的值应该为1-24!"));
        return;
    }

    setTrace({});
    for (int i = 0; i < 3; ++i)
        setValueColour(txtValue[i], true);

    // Fields that pass the tests but do not fit a byte go out as 0; the sensor simply won't answer.
    const lux::Request request = lux::readRegisters(*station,
                                                    lux::roundByte(txtFunID->text()).value_or(0),
                                                    lux::floorByte(txtStartID->text()).value_or(0),
                                                    quint8(registers));
    sendSequenceA(lux::RequestKind::Measurement, request);
}

void frmMain::startLoop()
{
    PictureShow->setVisible(true);
    m_loopCount = 1;
    lblCounter->setText(QStringLiteral("1"));
    EventCount = 1;
    lblErrCounter->setText(QStringLiteral("1"));

    m_lossNoted = false; // an unattended run hears of a lost port once, not at every outage
    emit loopStarted();

    const auto interval = lux::parseNumber(txtTimerSet->text());
    if (!interval) {
        showMessage(tr("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
        return;
    }
    const double whole = std::floor(*interval);
    if (whole > kMaxInterval || whole < kMinInterval) {
        showMessage(tr("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
        return;
    }
    m_tickDue = false;
    m_overrunNoted = false;
    Timer2->setInterval(int(lux::roundHalfEven(*interval)));
    Timer2->start();
}

void frmMain::stopLoop()
{
    PictureShow->setVisible(true);
    Timer2->stop();
    m_tickDue = false;
    // 停止 ends listening for the sensor's uploads too: nothing else would.
    m_uploadArmed = false;
    m_master.setListening(false);
}

void frmMain::loopTick()
{
    // A box opened by an earlier tick is still on screen; stacking another helps nobody.
    if (m_openBoxes > 0)
        return;
    if (!lux::parseNumber(txtDataLength->text()))
        txtDataLength->setText(QStringLiteral("1"));
    if (m_loopCount > 65535) {
        m_loopCount = 0;
        lblCounter->setText(QStringLiteral("0"));
    }
    if (!PortReady)
        return;
    // Never two requests on the line: this tick goes out as soon as the last one has ended.
    if (m_master.isPending(m_current)) {
        m_tickDue = true;
        if (!std::exchange(m_overrunNoted, true))
            emit loopOverrun();
        return;
    }
    ++m_loopCount;
    lblCounter->setText(QString::number(m_loopCount));

    m_inTick = true;
    queryOnce();
    m_inTick = false;
}

void frmMain::armActiveUpload()
{
    // A request still on the line runs to its own end; frames after it are the sensor's.
    m_uploadArmed = true;
    m_master.setListening(true);
    // Pushed frames carry three registers; without this a reply length left by an earlier
    // parameter write (6) would decode only the first of them.
    ReplyLen = 11;
}
