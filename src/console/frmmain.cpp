#include "frmmain.h"

#include "link/crc16.h"
#include "link/hextext.h"
#include "master/modbusmaster.h"
#include "serial/commcontrol.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <limits>

QString frmMain::ProgramTitle()
{
    return tr("TQ4812光照度传感器随机软件");
}

frmMain::frmMain(CommControl &comm, lux::ModbusMaster &master, const QString &settingsDir, MessageSeam *messages,
                 QWidget *parent)
    : QWidget(parent), MSComm1(comm), m_settingsDir(settingsDir), m_master(master)
{
    if (!messages) {
        m_ownMessages = std::make_unique<ModalMessageSeam>(this);
        messages = m_ownMessages.get();
    }
    m_messages = messages;

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setTimerType(Qt::PreciseTimer); // the loop keeps the interval typed, to the millisecond
    Timer2->setInterval(0);
    m_strayHold = new QTimer(this);
    m_strayHold->setSingleShot(true);
    m_strayHold->setInterval(kStrayShowMs);
    connect(m_strayHold, &QTimer::timeout, this, &frmMain::showHeldStray);

    buildLayout();
    connectEvents();

    m_refreshedPalette = txtValue[0]->palette();
    m_awaitedPalette = m_refreshedPalette;
    m_awaitedPalette.setColor(QPalette::Text, QColor(255, 0, 0));
}

frmMain::~frmMain() = default;

void frmMain::connectEvents()
{
    connect(Combo1, &QComboBox::activated, this, &frmMain::choosePort);
    connect(cmdCom, &QPushButton::clicked, this, &frmMain::savePortSettings);
    connect(comDoOnce, &QPushButton::clicked, this, &frmMain::queryOnce);
    connect(cmdOneM, &QPushButton::clicked, this, &frmMain::startLoop);
    connect(cmdStopOnce, &QPushButton::clicked, this, &frmMain::stopLoop);
    connect(Command1, &QPushButton::clicked, this, &frmMain::armActiveUpload);
    connect(Timer2, &QTimer::timeout, this, &frmMain::loopTick);
    watchPortList();
    for (int i = 0; i < 4; ++i) {
        connect(cmdREAD[i], &QPushButton::clicked, this, [this, i] { readParameter(i); });
        connect(cmdSet[i], &QPushButton::clicked, this, [this, i] { writeParameter(i); });
    }
    connect(cmdChangeID, &QPushButton::clicked, this, &frmMain::changeAddress);
    connect(cmdReadAdd, &QPushButton::clicked, this, &frmMain::readAddress);
    connect(&MSComm1, &ByteTransport::lost, this, &frmMain::countEvent);
    connect(&m_master, &lux::ModbusMaster::exchangeStarted, this, &frmMain::onExchangeStarted);
    connect(&m_master, &lux::ModbusMaster::exchangeEnded, this, &frmMain::onExchangeEnded);
}

void frmMain::Crc16(std::span<const quint8> cmdstring, qint16 j)
{
    const qsizetype covered = std::clamp<qsizetype>(j + 1, 0, qsizetype(cmdstring.size()));
    const quint16 crc = lux::crc16Modbus(QByteArrayView(cmdstring.data(), covered));
    HiByte = quint8(crc & 0xFF);
    LoByte = quint8(crc >> 8);
}

QString frmMain::FormatHex(const quint8 &bb) const
{
    return lux::formatHex(bb);
}

int frmMain::portListSize() const
{
    return Combo1->count();
}

void frmMain::showIndicator(QLabel *image)
{
    image->raise();
}

void frmMain::setValueColour(QLineEdit *box, bool awaited)
{
    const QPalette &wanted = awaited ? m_awaitedPalette : m_refreshedPalette;
    // Both palettes differ in the text colour alone, and a box still in the wanted one would
    // only be repainted as it is.
    if (box->palette().color(QPalette::Text) != wanted.color(QPalette::Text))
        box->setPalette(wanted);
}

void frmMain::setTrace(const QString &text)
{
    // What the window shows now is newer than any stray still held.
    m_heldStray.reset();
    // Straight to the document, one edit block per change: each reply's line is laid out once.
    QTextDocument *trace = txtState->document();
    if (text.isEmpty()) {
        if (!trace->isEmpty()) {
            QTextCursor all(trace);
            all.beginEditBlock();
            all.select(QTextCursor::Document);
            all.removeSelectedText();
            all.endEditBlock();
        }
    } else if (trace->isEmpty()) {
        // The request emptied it: one insertion, and no removal announced to assistive technology.
        QTextCursor line(trace);
        line.beginEditBlock();
        line.insertText(text);
        line.endEditBlock();
    } else {
        trace->setPlainText(text);
    }
}

void frmMain::showMessage(const QString &text, const QString &title, MessageSeam::Icon icon)
{
    ++m_openBoxes;
    m_messages->show(text, title.isEmpty() ? ProgramTitle() : title, icon);
    --m_openBoxes;
}

void frmMain::countEvent()
{
    // Saturates: at the largest count the increment is skipped and the count shown again.
    if (EventCount < std::numeric_limits<qint32>::max())
        ++EventCount;
    m_strayCountHeld = false;
    lblErrCounter->setText(QString::number(EventCount));
}

void frmMain::showStray(const QString &trace)
{
    if (!m_strayHold->isActive()) {
        countEvent();
        setTrace(trace);
        m_strayHold->start();
        return;
    }
    if (EventCount < std::numeric_limits<qint32>::max())
        ++EventCount;
    m_strayCountHeld = true;
    m_heldStray = trace;
}

void frmMain::showHeldStray()
{
    if (!m_heldStray && !m_strayCountHeld)
        return;
    if (m_strayCountHeld) {
        m_strayCountHeld = false;
        lblErrCounter->setText(QString::number(EventCount));
    }
    if (m_heldStray)
        setTrace(*std::exchange(m_heldStray, std::nullopt));
    // Still flooding: the next ones wait again.
    m_strayHold->start();
}
