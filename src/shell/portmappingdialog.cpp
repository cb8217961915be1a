#include "portmappingdialog.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Where gateways of each kind commonly listen: Modbus TCP's own port, and the first serial port
// of a typical transparent serial server.
constexpr int kModbusTcpPort = 502;
constexpr int kRtuOverTcpPort = 4001;

QTableView *makeTable(QWidget *parent, const char *name, QStandardItemModel *model)
{
    auto *table = new QTableView(parent);
    table->setObjectName(QLatin1String(name));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

QStandardItem *cell(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setToolTip(text);
    return item;
}

} // namespace

PortMappingDialog::PortMappingDialog(const QString &settingsDir, DeviceLister listDevices, QWidget *parent)
    : QDialog(parent), m_settingsDir(settingsDir), m_listDevices(std::move(listDevices))
{
    setObjectName(QStringLiteral("portMappingDialog"));
    setWindowTitle(tr("串口映射"));

    m_portModel = new QStandardItemModel(0, 3, this);
    m_portModel->setHorizontalHeaderLabels({ tr("端口"), tr("分配的适配器"), tr("现在通往") });
    m_deviceModel = new QStandardItemModel(0, 4, this);
    m_deviceModel->setHorizontalHeaderLabels({ tr("设备"), tr("稳定名称"), tr("描述"), tr("分配给") });
    m_portTable = makeTable(this, "portTable", m_portModel);
    m_deviceTable = makeTable(this, "deviceTable", m_deviceModel);

    auto *intro = new QLabel(this);
    intro->setWordWrap(true);
    if (portMappingSupported()) {
        intro->setText(tr("选一个端口和一个已连接的设备，点“分配”。分配保存在设置目录的 ports.ini 里，"
                          "重启程序、换个插口或换个插入顺序后仍然有效。设置目录里的 COMn 链接优先于分配。"
                          "在“串口号”中重新选择该端口即按新的分配打开。"));
    } else {
        intro->setText(tr("在 Windows 上端口 n 就是系统的 COMn，无需分配适配器；下面列出系统中的串口。"
                          "没有硬件的 COMn 可以分配一个网络网关，分配保存在设置目录的 ports.ini 里。"));
    }

    m_assignButton = new QPushButton(tr("分配(&A)"), this);
    m_assignButton->setObjectName(QStringLiteral("assignButton"));
    // Where COMn is the system's own name only gateways are assigned.
    m_assignButton->setVisible(portMappingSupported());
    m_clearButton = new QPushButton(tr("取消分配(&U)"), this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    auto *refreshButton = new QPushButton(tr("刷新设备(&R)"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_gatewayHost = new QLineEdit(this);
    m_gatewayHost->setObjectName(QStringLiteral("gatewayHost"));
    m_gatewayHost->setPlaceholderText(QStringLiteral("192.168.1.20"));
    m_gatewayPort = new QSpinBox(this);
    m_gatewayPort->setObjectName(QStringLiteral("gatewayPort"));
    m_gatewayPort->setRange(1, 65535);
    m_gatewayProtocol = new QComboBox(this);
    m_gatewayProtocol->setObjectName(QStringLiteral("gatewayProtocol"));
    m_gatewayProtocol->addItem(QStringLiteral("RTU over TCP"), int(GatewayAddress::Protocol::RtuOverTcp));
    m_gatewayProtocol->addItem(QStringLiteral("Modbus TCP"), int(GatewayAddress::Protocol::ModbusTcp));
    // The port each kind is commonly served on, until the operator gives one.
    const auto defaultPort = [this] {
        return GatewayAddress::Protocol(m_gatewayProtocol->currentData().toInt()) == GatewayAddress::Protocol::ModbusTcp
            ? kModbusTcpPort : kRtuOverTcpPort;
    };
    m_gatewayPort->setValue(defaultPort());
    connect(m_gatewayPort, &QSpinBox::valueChanged, this, [this] {
        if (!m_fillingGateway)
            m_gatewayPortGiven = true;
    });
    connect(m_gatewayProtocol, &QComboBox::currentIndexChanged, this, [this, defaultPort] {
        if (m_gatewayPortGiven)
            return;
        const QScopedValueRollback filling(m_fillingGateway, true);
        m_gatewayPort->setValue(defaultPort());
    });
    m_gatewayButton = new QPushButton(tr("分配网关(&G)"), this);
    m_gatewayButton->setObjectName(QStringLiteral("gatewayButton"));
    auto *gatewayRow = new QHBoxLayout;
    gatewayRow->addWidget(new QLabel(tr("网络网关 主机："), this));
    gatewayRow->addWidget(m_gatewayHost, 1);
    gatewayRow->addWidget(new QLabel(tr("端口："), this));
    gatewayRow->addWidget(m_gatewayPort);
    gatewayRow->addWidget(m_gatewayProtocol);
    gatewayRow->addWidget(m_gatewayButton);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_assignButton);
    buttons->addWidget(m_clearButton);
    buttons->addWidget(refreshButton);
    buttons->addStretch(1);
    auto *close = new QPushButton(tr("关闭"), this);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(tr("已连接的串口设备："), this));
    layout->addWidget(m_deviceTable, 2);
    layout->addWidget(new QLabel(tr("端口号："), this));
    layout->addWidget(m_portTable, 3);
    layout->addLayout(gatewayRow);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    connect(m_assignButton, &QPushButton::clicked, this, &PortMappingDialog::assignSelected);
    connect(m_clearButton, &QPushButton::clicked, this, &PortMappingDialog::clearSelected);
    connect(m_gatewayButton, &QPushButton::clicked, this, &PortMappingDialog::assignGateway);
    connect(m_gatewayHost, &QLineEdit::returnPressed, this, &PortMappingDialog::assignGateway);
    connect(refreshButton, &QPushButton::clicked, this, &PortMappingDialog::refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_portTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PortMappingDialog::updateButtons);
    connect(m_deviceTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PortMappingDialog::updateButtons);

    refresh();
    resize(760, 560);
}

void PortMappingDialog::refresh()
{
    m_devices = m_listDevices ? m_listDevices() : QList<SerialDevice>{};
    m_note->setText(m_devices.isEmpty() ? tr("没有找到串口设备。插上适配器后点“刷新设备”。") : QString());
    fillDevices();
    fillPorts();
    updateButtons();
}

void PortMappingDialog::fillPorts()
{
    const int selected = selectedPortRow();
    const QMap<int, QString> mapping = portMapping(m_settingsDir);
    m_portModel->setRowCount(0);
    for (int number = 1; number <= kPortCount; ++number) {
        const QString name = portName(number);
        const PortRoute route = routePort(number, m_settingsDir);
        QString assigned = mapping.value(number);
        if (route.via == PortRoute::Via::Entry)
            assigned = tr("链接 %1 → %2（链接优先）").arg(name, route.named);
        else if (route.isGateway())
            assigned = tr("网关 %1").arg(route.named);
        m_portModel->appendRow({ cell(name), cell(assigned), cell(portDestination(number, route, m_devices)) });
    }
    m_portTable->resizeColumnToContents(0);
    m_portTable->setColumnWidth(1, 300);
    if (selected >= 0)
        m_portTable->selectRow(selected);
}

void PortMappingDialog::fillDevices()
{
    const int selected = selectedDeviceRow();
    const QString selectedLocation = selected >= 0 && selected < m_deviceModel->rowCount()
        ? m_deviceModel->item(selected, 0)->text() : QString();
    const QMap<int, QString> mapping = portMapping(m_settingsDir);
    m_deviceModel->setRowCount(0);
    int reselect = -1;
    for (const SerialDevice &device : std::as_const(m_devices)) {
        QStringList numbers;
        for (auto [number, name] : mapping.asKeyValueRange()) {
            if (name == device.location || (!device.stableName.isEmpty() && name == device.stableName))
                numbers << portName(number);
        }
        if (device.location == selectedLocation)
            reselect = m_deviceModel->rowCount();
        m_deviceModel->appendRow({ cell(device.location), cell(device.stableName), cell(adapterSummary(device)),
                                   cell(numbers.join(QStringLiteral(", "))) });
    }
    m_deviceTable->resizeColumnToContents(0);
    m_deviceTable->setColumnWidth(1, 260);
    if (reselect >= 0)
        m_deviceTable->selectRow(reselect);
}

int PortMappingDialog::selectedPortRow() const
{
    const QModelIndexList rows = m_portTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int PortMappingDialog::selectedDeviceRow() const
{
    const QModelIndexList rows = m_deviceTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PortMappingDialog::updateButtons()
{
    const int port = selectedPortRow();
    const int device = selectedDeviceRow();
    m_assignButton->setEnabled(portMappingSupported() && port >= 0 && device >= 0 && device < m_devices.size());
    m_clearButton->setEnabled(port >= 0 && portMapping(m_settingsDir).contains(port + 1));
    m_gatewayButton->setEnabled(port >= 0);
    // A port led to a gateway shows its address, ready to be changed.
    const PortRoute route = port >= 0 ? routePort(port + 1, m_settingsDir) : PortRoute{};
    if (route.isGateway()) {
        m_gatewayHost->setText(route.gateway.host);
        m_gatewayPort->setValue(route.gateway.port); // kept: the port it was given
        m_gatewayProtocol->setCurrentIndex(m_gatewayProtocol->findData(int(route.gateway.protocol)));
    }
}

void PortMappingDialog::assignGateway()
{
    const int port = selectedPortRow();
    if (port < 0)
        return;
    if (!portMappingSupported() && systemPort(port + 1)) {
        m_note->setText(tr("%1 是系统中的串口，不能分配网关；请选一个没有硬件的端口。").arg(portName(port + 1)));
        return;
    }
    GatewayAddress gateway;
    const QString typed = m_gatewayHost->text().trimmed();
    // An IPv6 address is typed bare; the text kept puts it in brackets.
    const QString endpoint = typed.contains(QLatin1Char(':')) && !typed.startsWith(QLatin1Char('['))
        ? QStringLiteral("[%1]:%2").arg(typed).arg(m_gatewayPort->value())
        : QStringLiteral("%1:%2").arg(typed).arg(m_gatewayPort->value());
    if (!parseHostAndPort(endpoint, &gateway.host, &gateway.port)) {
        m_note->setText(tr("网关地址无效：“%1”。请填主机名或 IP 地址（字母、数字、点、连字符）。").arg(typed));
        return;
    }
    gateway.protocol = GatewayAddress::Protocol(m_gatewayProtocol->currentData().toInt());
    reportSaved(port + 1, assignPortDevice(m_settingsDir, port + 1, gatewayText(gateway)));
}

void PortMappingDialog::assignSelected()
{
    const int port = selectedPortRow();
    const int device = selectedDeviceRow();
    if (!portMappingSupported() || port < 0 || device < 0 || device >= m_devices.size())
        return;
    const bool saved = assignPortDevice(m_settingsDir, port + 1, keptName(m_devices[device]));
    reportSaved(port + 1, saved);
}

void PortMappingDialog::clearSelected()
{
    const int port = selectedPortRow();
    if (port < 0)
        return;
    reportSaved(port + 1, assignPortDevice(m_settingsDir, port + 1, QString()));
}

const SerialDevice *PortMappingDialog::systemPort(int number) const
{
    for (const SerialDevice &device : m_devices) {
        if (device.location.compare(portName(number), Qt::CaseInsensitive) == 0)
            return &device;
    }
    return nullptr;
}

void PortMappingDialog::reportSaved(int number, bool saved)
{
    fillDevices();
    fillPorts();
    updateButtons();
    const QString name = portName(number);
    const PortRoute route = routePort(number, m_settingsDir);
    if (!saved)
        m_note->setText(tr("未能保存到 %1").arg(QDir(m_settingsDir).filePath(QLatin1String(kPortMappingFileName))));
    else if (route.via == PortRoute::Via::Entry)
        m_note->setText(tr("已保存；但设置目录里的链接 %1 优先，删除它后分配才生效。").arg(name));
    else
        m_note->setText(tr("已保存。%1 现在通往：%2").arg(name, portDestination(number, route, m_devices)));
    emit mappingChanged();
}
