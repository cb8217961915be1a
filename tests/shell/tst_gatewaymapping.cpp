// The window as an operator reaches a gateway: 通讯 → 串口映射…, a gateway typed in and assigned
// to COM7 with the dialog's own buttons, then the port list's drop-down opened. Built for Linux
// and for Windows (run under wine there, on the windows platform).
#include "console/frmmain.h"
#include "serial/commcontrol.h"
#include "serial/portnames.h"
#include "shell/mainwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

class tst_GatewayMapping : public QObject
{
    Q_OBJECT
private slots:
    void assignThroughMenuThenPortList();
};

namespace {

template <typename T>
T *element(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

QString cellText(const QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

QDialog *mappingDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("portMappingDialog") && top->isVisible())
            return qobject_cast<QDialog *>(top);
    }
    return nullptr;
}

} // namespace

void tst_GatewayMapping::assignThroughMenuThenPortList()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A loopback port nobody else holds while the test runs; the mapping itself connects nowhere.
    QTcpServer gateway;
    QVERIFY(gateway.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1 (RTU over TCP)").arg(gateway.serverPort());

    CommControl comm(dir.path());
    // Not loaded: the saved port (COM1 by default) stays closed, whatever is behind it here.
    MainWindow window(comm, dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *action = element<QAction>(window, "portMappingAction");
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("串口映射…"));
    action->trigger();
    QTRY_VERIFY(mappingDialog());
    QDialog *dialog = mappingDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    auto *ports = element<QTableView>(*dialog, "portTable");
    auto *host = element<QLineEdit>(*dialog, "gatewayHost");
    auto *port = element<QSpinBox>(*dialog, "gatewayPort");
    auto *assign = element<QPushButton>(*dialog, "gatewayButton");
    QVERIFY(ports && host && port && assign);
    QCOMPARE(cellText(ports, 6, 0), QStringLiteral("COM7"));

    // As an operator does it: the row clicked, the host and the port typed, the button pressed.
    const QModelIndex com7 = ports->model()->index(6, 0);
    ports->scrollTo(com7);
    QTest::mouseClick(ports->viewport(), Qt::LeftButton, {}, ports->visualRect(com7).center());
    QTRY_COMPARE(ports->selectionModel()->selectedRows().value(0).row(), 6);
    QTest::mouseClick(host, Qt::LeftButton);
    QTest::keyClicks(host, QStringLiteral("127.0.0.1"));
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, QString::number(gateway.serverPort()));
    QCOMPARE(port->value(), int(gateway.serverPort()));
    QTRY_VERIFY(assign->isEnabled());
    QTest::mouseClick(assign, Qt::LeftButton);

    QCOMPARE(portMapping(dir.path()),
             (QMap<int, QString>{ { 7, QStringLiteral("rtu-tcp://127.0.0.1:%1").arg(gateway.serverPort()) } }));
    QCOMPARE(cellText(ports, 6, 1), QStringLiteral("网关 ") + address);
    QCOMPARE(cellText(ports, 6, 2), address);
    QCOMPARE(element<QLabel>(*dialog, "note")->text(), QStringLiteral("已保存。COM7 现在通往：") + address);
    dialog->reject();
    QTRY_VERIFY(!mappingDialog());

    // The drop-down says where each port leads; COM7 now the gateway, the box keeps its name.
    auto *list = element<QComboBox>(window.console(), "Combo1");
    QVERIFY(list);
    list->showPopup();
    QAbstractItemView *view = list->view();
    QTRY_VERIFY(view->isVisible());
    QTRY_COMPARE(list->itemData(6, frmMain::kPortDescriptionRole).toString(), QStringLiteral("COM7 — ") + address);
    QCOMPARE(list->itemText(6), QStringLiteral("COM7"));
    for (int p = 0; p < list->count(); ++p) {
        const QString description = list->itemData(p, frmMain::kPortDescriptionRole).toString();
        QVERIFY2(description.startsWith(portName(p + 1)), qPrintable(description));
    }
    // Wide enough for the longest description, not only for "COM16".
    QTRY_VERIFY(view->window()->width() >= view->sizeHintForColumn(0));
    list->hidePopup();
    QTRY_VERIFY(!view->isVisible());
}

QTEST_MAIN(tst_GatewayMapping)
#include "tst_gatewaymapping.moc"
