// The port tools on the frame: where each item of the port list leads, the mapping dialog over a
// fixed device list, an assigned adapter opened again after a restart, and why a port stayed
// closed in the status bar.
#include "consolefixture.h"
#include "pseudoterminal.h"
#include "serial/openfailure.h"
#include "serial/portnames.h"
#include "shell/portmappingdialog.h"
#include "shell/mainwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

class tst_PortTools : public QObject
{
    Q_OBJECT
private slots:
    void dropDownShowsWhereItemsLead();
    void dialogAssignsAndReassigns();
    void dialogAssignsAGateway();
    void assignmentKeptAcrossRestartAndReplug();
    void assignedAdapterOpensAfterRestart();
    void danglingSavedPortStartsClosedAndSaysWhy();
    void menuOpensTheDialog();
};

namespace {

ShellSeams listing(DeviceLister devices)
{
    ShellSeams seams;
    seams.listDevices = std::move(devices);
    return seams;
}

// The main window as the program builds it, its port tools listing `devices`.
struct Frame
{
    Frame(CommControl &comm, const QString &dir, DeviceLister devices)
        : frame(comm, dir, &seam, listing(std::move(devices))), window(&frame.console()),
          ui(std::make_unique<ConsoleUi>(*window))
    {
    }
    // As the drop-down shows it: the descriptions are read when the list opens.
    QString description(int position) const
    {
        if (!ui->Combo1->view()->isVisible()) {
            ui->Combo1->showPopup();
            ui->Combo1->hidePopup();
        }
        return ui->Combo1->itemData(position, frmMain::kPortDescriptionRole).toString();
    }
    RecordingSeam seam;
    MainWindow frame;
    frmMain *window = nullptr;
    std::unique_ptr<ConsoleUi> ui;
};

template<typename Widget>
Widget *element(const QWidget &window, const char *name)
{
    auto *found = window.findChild<Widget *>(name);
    if (!found)
        qFatal("no %s", name);
    return found;
}

// An adapter as the system would list it: a pseudo-terminal for its device, with a stable name.
struct Adapter
{
    explicit Adapter(const QString &byIdDir, const QString &id, const QString &description)
        : stableName(QDir(byIdDir).filePath(id))
    {
        linked = pty.isValid() && QFile::link(pty.slavePath(), stableName);
        device.location = pty.slavePath();
        device.stableName = stableName;
        device.description = description;
        device.usb = true;
    }
    PseudoTerminal pty;
    QString stableName;
    SerialDevice device;
    bool linked = false;
};

QString cellText(QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

void select(QTableView *table, int row)
{
    table->selectRow(row);
}

QString failureShown(const QMainWindow &frame)
{
    const auto *label = frame.findChild<QLabel *>("portFailure");
    return label && !label->isHidden() ? label->text() : QString();
}

bool holdsOnBoardPort()
{
    const QString mine = QStringLiteral("(%1)").arg(QCoreApplication::applicationPid());
    for (int n = 0; n < 32; ++n) {
        for (const QString &holder : deviceHolders(QStringLiteral("/dev/ttyS%1").arg(n))) {
            if (holder.endsWith(mine))
                return true;
        }
    }
    return false;
}

} // namespace

void tst_PortTools::dropDownShowsWhereItemsLead()
{
    QTemporaryDir dir;
    Adapter ftdi(dir.path(), "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FT232R USB UART");
    QVERIFY(ftdi.linked);
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("COM2")));
    QVERIFY(assignPortDevice(dir.path(), 3, ftdi.stableName));
    QVERIFY(assignPortDevice(dir.path(), 4, dir.filePath("usb-Gone-if00-port0")));
    QList<SerialDevice> present{ ftdi.device };

    FakeCommControl comm;
    Frame f(comm, dir.path(), [&present] { return present; });
    f.window->load();

    for (int p = 0; p < 16; ++p)
        QCOMPARE(f.ui->Combo1->itemText(p), QStringLiteral("COM%1").arg(p + 1));
    QCOMPARE(f.description(1), "COM2 — 无设备：链接 COM2 指向的 " + dir.filePath("gone") + " 不存在");
    QCOMPARE(f.description(2), "COM3 — " + ftdi.pty.slavePath() + " (FT232R USB UART)");
    QCOMPARE(f.description(3), "COM4 — 无设备：分配的适配器 " + dir.filePath("usb-Gone-if00-port0") + " 未插上");
    QCOMPARE(f.description(15), QString("COM16 — 无设备：没有 /dev/ttyS15"));

    // The drop-down draws the description, not the bare item text.
    QAbstractItemView *view = f.ui->Combo1->view();
    const QModelIndex third = view->model()->index(2, 0);
    QStyleOptionViewItem option;
    option.initFrom(view);
    QVERIFY(view->itemDelegate()->sizeHint(option, third).width() > view->fontMetrics().horizontalAdvance(f.description(2)));

    // The adapter is pulled out; the next time the list opens it says so, and is wide enough to
    // show it. What the operator typed into the box stays.
    f.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.frame));
    f.ui->Combo1->setCurrentIndex(2);
    f.ui->Combo1->lineEdit()->setText("COM3x");
    present.clear();
    QVERIFY(QFile::remove(ftdi.stableName));
    f.ui->Combo1->showPopup();
    QTRY_VERIFY(view->isVisible());
    const QString unplugged = "COM3 — 无设备：分配的适配器 " + ftdi.stableName + " 未插上";
    QCOMPARE(f.description(2), unplugged);
    QVERIFY(view->window()->width() > view->fontMetrics().horizontalAdvance(unplugged));
    f.ui->Combo1->hidePopup();
    QCOMPARE(f.ui->Combo1->lineEdit()->text(), QStringLiteral("COM3x"));
    QCOMPARE(f.ui->Combo1->itemText(2), QStringLiteral("COM3"));
}

void tst_PortTools::dialogAssignsAndReassigns()
{
    QTemporaryDir dir;
    Adapter ftdi(dir.path(), "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FT232R USB UART");
    Adapter ch340(dir.path(), "usb-1a86_USB_Serial-if00-port0", "USB Serial");
    QVERIFY(ftdi.linked && ch340.linked);
    SerialDevice uart; // an on-board UART: no stable name, kept by its own
    uart.location = "/dev/ttyS0";
    uart.uartType = 4;
    QList<SerialDevice> present;

    // Opened before the adapters are plugged in; 刷新设备 finds them.
    PortMappingDialog dialog(dir.path(), [&present] { return present; });
    QCOMPARE(element<QTableView>(dialog, "deviceTable")->model()->rowCount(), 0);
    QCOMPARE(element<QLabel>(dialog, "note")->text(), QStringLiteral("没有找到串口设备。插上适配器后点“刷新设备”。"));
    present = { ftdi.device, ch340.device, uart };
    QTest::mouseClick(element<QPushButton>(dialog, "refreshButton"), Qt::LeftButton);
    QCOMPARE(element<QLabel>(dialog, "note")->text(), QString());
    QCOMPARE(element<QTableView>(dialog, "deviceTable")->model()->rowCount(), 3);
    QCOMPARE(element<QTableView>(dialog, "portTable")->model()->rowCount(), 16);
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 0, 1), ftdi.stableName);
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 0, 2), QStringLiteral("FT232R USB UART"));
    QVERIFY(!element<QPushButton>(dialog, "assignButton")->isEnabled());

    select(element<QTableView>(dialog, "portTable"), 2);
    select(element<QTableView>(dialog, "deviceTable"), 0);
    QVERIFY(element<QPushButton>(dialog, "assignButton")->isEnabled());
    QTest::mouseClick(element<QPushButton>(dialog, "assignButton"), Qt::LeftButton);
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 3, ftdi.stableName } }));
    QCOMPARE(cellText(element<QTableView>(dialog, "portTable"), 2, 1), ftdi.stableName);
    QCOMPARE(cellText(element<QTableView>(dialog, "portTable"), 2, 2), ftdi.pty.slavePath() + " (FT232R USB UART)");
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 0, 3), QStringLiteral("COM3"));

    // Another adapter behind COM3 replaces the first.
    select(element<QTableView>(dialog, "deviceTable"), 1);
    QTest::mouseClick(element<QPushButton>(dialog, "assignButton"), Qt::LeftButton);
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 3, ch340.stableName } }));
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 0, 3), QString());
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 1, 3), QStringLiteral("COM3"));

    // The same adapter put behind COM5 leaves COM3; the on-board UART goes behind COM1.
    select(element<QTableView>(dialog, "portTable"), 4);
    QTest::mouseClick(element<QPushButton>(dialog, "assignButton"), Qt::LeftButton);
    select(element<QTableView>(dialog, "portTable"), 0);
    select(element<QTableView>(dialog, "deviceTable"), 2);
    QTest::mouseClick(element<QPushButton>(dialog, "assignButton"), Qt::LeftButton);
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 1, "/dev/ttyS0" }, { 5, ch340.stableName } }));
    QCOMPARE(cellText(element<QTableView>(dialog, "portTable"), 2, 1), QString());

    // Taken away again.
    select(element<QTableView>(dialog, "portTable"), 4);
    QVERIFY(element<QPushButton>(dialog, "clearButton")->isEnabled());
    QTest::mouseClick(element<QPushButton>(dialog, "clearButton"), Qt::LeftButton);
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 1, "/dev/ttyS0" } }));
    QVERIFY(!element<QPushButton>(dialog, "clearButton")->isEnabled());

    // An operator's own link wins; the dialog says so rather than pretend.
    QVERIFY(QFile::link(ftdi.pty.slavePath(), dir.filePath("COM7")));
    select(element<QTableView>(dialog, "portTable"), 6);
    select(element<QTableView>(dialog, "deviceTable"), 1);
    QTest::mouseClick(element<QPushButton>(dialog, "assignButton"), Qt::LeftButton);
    QCOMPARE(cellText(element<QTableView>(dialog, "portTable"), 6, 1), "链接 COM7 → " + ftdi.pty.slavePath() + "（链接优先）");
    QCOMPARE(element<QLabel>(dialog, "note")->text(), QStringLiteral("已保存；但设置目录里的链接 COM7 优先，删除它后分配才生效。"));
}

// A network address behind COM5: kept in ports.ini beside the adapters, shown where the port leads,
// and filled in again when the port is selected; an address that is none is refused with its reason.
void tst_PortTools::dialogAssignsAGateway()
{
    QTemporaryDir dir;
    PortMappingDialog dialog(dir.path(), [] { return QList<SerialDevice>{}; });
    auto *host = element<QLineEdit>(dialog, "gatewayHost");
    auto *port = element<QSpinBox>(dialog, "gatewayPort");
    auto *protocol = element<QComboBox>(dialog, "gatewayProtocol");
    auto *assign = element<QPushButton>(dialog, "gatewayButton");
    QVERIFY(!assign->isEnabled());

    // The port follows the kind (Modbus TCP's 502, a serial server's 4001) until one is typed.
    QCOMPARE(protocol->currentText(), QStringLiteral("RTU over TCP"));
    QCOMPARE(port->value(), 4001);
    protocol->setCurrentIndex(protocol->findText("Modbus TCP"));
    QCOMPARE(port->value(), 502);
    protocol->setCurrentIndex(protocol->findText("RTU over TCP"));
    QCOMPARE(port->value(), 4001);
    port->selectAll();
    QTest::keyClicks(port, "1502");
    QCOMPARE(port->value(), 1502);
    protocol->setCurrentIndex(protocol->findText("Modbus TCP"));
    QCOMPARE(port->value(), 1502);

    select(element<QTableView>(dialog, "portTable"), 4);
    host->setText(" 192.168.1.20 ");
    port->setValue(4001);
    protocol->setCurrentIndex(protocol->findText("RTU over TCP"));
    QTest::mouseClick(assign, Qt::LeftButton);
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 5, "rtu-tcp://192.168.1.20:4001" } }));
    QCOMPARE(cellText(element<QTableView>(dialog, "portTable"), 4, 1), QStringLiteral("网关 192.168.1.20:4001 (RTU over TCP)"));
    QCOMPARE(cellText(element<QTableView>(dialog, "portTable"), 4, 2), QStringLiteral("192.168.1.20:4001 (RTU over TCP)"));
    QCOMPARE(element<QLabel>(dialog, "note")->text(), QStringLiteral("已保存。COM5 现在通往：192.168.1.20:4001 (RTU over TCP)"));

    host->setText("::1");
    port->setValue(502);
    protocol->setCurrentIndex(protocol->findText("Modbus TCP"));
    QTest::mouseClick(assign, Qt::LeftButton);
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 5, "modbus-tcp://[::1]:502" } }));

    host->setText("/dev/ttyUSB0");
    QTest::mouseClick(assign, Qt::LeftButton);
    QCOMPARE(element<QLabel>(dialog, "note")->text(), QStringLiteral("网关地址无效：“/dev/ttyUSB0”。请填主机名或 IP 地址（字母、数字、点、连字符）。"));
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 5, "modbus-tcp://[::1]:502" } }));

    // Selecting the port again shows what it leads to, ready to be changed.
    select(element<QTableView>(dialog, "portTable"), 0);
    select(element<QTableView>(dialog, "portTable"), 4);
    QCOMPARE(host->text(), QStringLiteral("::1"));
    QCOMPARE(port->value(), 502);
    QCOMPARE(protocol->currentText(), QStringLiteral("Modbus TCP"));
}

void tst_PortTools::assignmentKeptAcrossRestartAndReplug()
{
    QTemporaryDir dir;
    Adapter ftdi(dir.path(), "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FT232R USB UART");
    Adapter ch340(dir.path(), "usb-1a86_USB_Serial-if00-port0", "USB Serial");
    QVERIFY(ftdi.linked && ch340.linked);
    {
        const QList<SerialDevice> present{ ftdi.device, ch340.device };
        FakeCommControl comm;
        Frame f(comm, dir.path(), [present] { return present; });
        auto *dialog = new PortMappingDialog(dir.path(), [present] { return present; }, &f.frame);
        select(element<QTableView>(*dialog, "portTable"), 3);
        select(element<QTableView>(*dialog, "deviceTable"), 1);
        QTest::mouseClick(element<QPushButton>(*dialog, "assignButton"), Qt::LeftButton);
    }

    // Plugged in again the other way round: each adapter on the other's terminal.
    QVERIFY(QFile::remove(ftdi.stableName) && QFile::remove(ch340.stableName));
    QVERIFY(QFile::link(ch340.pty.slavePath(), ftdi.stableName));
    QVERIFY(QFile::link(ftdi.pty.slavePath(), ch340.stableName));
    SerialDevice ftdiNow = ftdi.device;
    SerialDevice ch340Now = ch340.device;
    std::swap(ftdiNow.location, ch340Now.location);
    const QList<SerialDevice> present{ ch340Now, ftdiNow };

    FakeCommControl comm;
    Frame f(comm, dir.path(), [present] { return present; });
    QCOMPARE(f.description(3), "COM4 — " + ftdi.pty.slavePath() + " (USB Serial)");
    PortMappingDialog dialog(dir.path(), [present] { return present; });
    QCOMPARE(cellText(element<QTableView>(dialog, "portTable"), 3, 1), ch340.stableName);
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 0, 0), ftdi.pty.slavePath());
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 0, 3), QStringLiteral("COM4"));
    QCOMPARE(cellText(element<QTableView>(dialog, "deviceTable"), 1, 3), QString());
}

void tst_PortTools::assignedAdapterOpensAfterRestart()
{
    QTemporaryDir dir;
    Adapter adapter(dir.path(), "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FT232R USB UART");
    QVERIFY(adapter.linked);
    const QList<SerialDevice> present{ adapter.device };
    {
        // Assigned in the window, and saved as COM3 at 9600.
        CommControl serial(dir.path());
        Frame f(serial, dir.path(), [present] { return present; });
        f.window->load();
        auto *dialog = new PortMappingDialog(dir.path(), [present] { return present; }, &f.frame);
        select(element<QTableView>(*dialog, "portTable"), 2);
        select(element<QTableView>(*dialog, "deviceTable"), 0);
        QTest::mouseClick(element<QPushButton>(*dialog, "assignButton"), Qt::LeftButton);
        f.ui->Combo1->setCurrentIndex(2);
        f.ui->Combo2->setCurrentIndex(1);
        f.window->savePortSettings();
        QVERIFY(serial.portOpen());
    }
    // A restart opens it again, and requests reach it.
    CommControl serial(dir.path());
    Frame f(serial, dir.path(), [present] { return present; });
    f.window->load();
    QVERIFY(serial.portOpen());
    f.window->queryOnce();
    QCOMPARE(adapter.pty.read(8), QByteArray::fromHex("01030000000305CB"));
    QCOMPARE(failureShown(f.frame), QString());
}

void tst_PortTools::danglingSavedPortStartsClosedAndSaysWhy()
{
    // As the program starts: the real facility, the frame, then the window's start-up.
    QTemporaryDir dir;
    QVERIFY(QFile::link(dir.filePath("ttyUSB0"), dir.filePath("COM3")));
    writeCommSet(dir.path(), "3,9600\r\n");
    CommControl serial(dir.path());
    RecordingSeam seam;
    MainWindow frame(serial, dir.path(), &seam);
    frame.console().load();

    QVERIFY(!serial.portOpen());
    QVERIFY(ConsoleProbe::state(frame.console()).PortReady);
    QCOMPARE(ConsoleUi(frame.console()).Combo1->currentIndex(), 2);
    QVERIFY(!holdsOnBoardPort());
    const QString reason = "COM3 打不开：链接 COM3 指向的 " + dir.filePath("ttyUSB0") + " 不存在（适配器拔出了？）";
    QCOMPARE(failureShown(frame), reason);
    // The window's own messages are as they were: the closed port shows at the next request.
    QVERIFY(seam.boxes.isEmpty());
    frame.console().queryOnce();
    QCOMPARE(seam.boxes.size(), 1);
    QCOMPARE(seam.boxes.first().text, QStringLiteral("打开串口出错，请确定串口是否已被占用"));
    QCOMPARE(failureShown(frame), reason);

    // The adapter is back; choosing the port opens it and the reason goes.
    PseudoTerminal pty;
    QVERIFY(QFile::remove(dir.filePath("COM3")));
    QVERIFY(QFile::link(pty.slavePath(), dir.filePath("COM3")));
    frame.console().choosePort();
    QVERIFY(serial.portOpen());
    QCOMPARE(failureShown(frame), QString());
}

void tst_PortTools::menuOpensTheDialog()
{
    QTemporaryDir dir;
    FakeCommControl comm;
    comm.unavailablePorts.insert(1);
    comm.refusal = "COM1 打不开：无权读写 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0（属组 "
                   "dialout）。修复：sudo usermod -aG dialout $USER，然后重新登录";
    RecordingSeam seam;
    MainWindow frame(comm, dir.path(), &seam);
    frame.console().load();
    QCOMPARE(failureShown(frame), comm.refusal);

    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The reason, however long, is cut to the room the status bar has.
    QVERIFY(frame.statusBar()->minimumSizeHint().width() <= frame.width());
    QAction *action = frame.findChild<QAction *>("portMappingAction");
    QVERIFY(action);
    QVERIFY(element<QMenu>(frame, "communicationMenu")->actions().contains(action));
    QCOMPARE(action->text(), QStringLiteral("串口映射…"));
    action->trigger();
    PortMappingDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = frame.findChild<PortMappingDialog *>()) && dialog->isVisible());
    QCOMPARE(element<QTableView>(*dialog, "portTable")->model()->rowCount(), 16);
    dialog->close();
}

QTEST_MAIN(tst_PortTools)
#include "tst_porttools.moc"
