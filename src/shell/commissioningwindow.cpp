/*
 * Serves three jobs around one loaded sensor profile: comparing and writing a single sensor,
 * giving addresses to new sensors one after another, and checking a list of stations.
 * ParameterSteps does the reads and writes of the first and the last, Commissioner runs the
 * second, and both report back through signals. The single read and the bus check share one
 * signal, and m_checkIndex tells which of them a result belongs to. updateControls() keeps the
 * jobs from being started over each other. Finished sensors go to a table, a record file and, on
 * demand, a PDF report.
 */
#include "commissioningwindow.h"

#include "link/numbers.h"
#include "link/replies.h"
#include "poll/commissioner.h"
#include "records/commissioningrecord.h"
#include "records/exchangetext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using lux::kParameterCount;

// The order matches the header labels set in the constructor. Parameter n sits in table row 1 + n,
// below the address: parameter 0 is in row 1.
enum Column { NameColumn, SensorColumn, ProfileColumn, StateColumn };
constexpr int kAddressRow = 0; // then the four parameters

const QColor kRed(0xF4, 0xC7, 0xC3);
const QColor kYellow(0xFF, 0xF2, 0xCC);
const QColor kGreen(0xD9, 0xEA, 0xD3);

// A word that was not read gives an empty cell, which sets it apart from a value of 0.
QString wordText(int row, const std::optional<quint16> &word)
{
    return word ? lux::parameterText(row, *word) : QString();
}

QString failureText(lux::RequestKind kind, const lux::StepOutcome &outcome)
{
    return outcomeText(kind, outcome.outcome, outcome.exceptionCode);
}

// A default QColor is invalid and means no background. Updates put in a new cell each time instead
// of changing the old one, so a former red or yellow does not linger; the model owns the cell and
// deletes the one it replaces.
QStandardItem *cell(const QString &text, const QColor &background = QColor())
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    if (background.isValid())
        item->setBackground(background);
    return item;
}

// Gives an empty string when the user cancels, and the callers take that as nothing to do. A
// chooseFile set in the seams takes its place and should keep to the same rule.
QString defaultChooseFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter, bool save)
{
    return save ? QFileDialog::getSaveFileName(parent, caption, folder, filter) : QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

} // namespace

CommissioningWindow::CommissioningWindow(lux::ModbusMaster &master, Seams seams, QWidget *parent)
    : QWidget(parent, Qt::Window), m_master(master), m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("commissioningWindow"));
    setWindowTitle(tr("传感器调试"));
    // Filled in once here, so later calls need not test it. portName has no such default and is
    // tested where it is used.
    if (!m_seams.chooseFile)
        m_seams.chooseFile = defaultChooseFile;
    m_steps = new lux::ParameterSteps(m_master, this);
    m_commissioner = new lux::Commissioner(m_master, this);

    // One sensor against a profile.
    auto *sensorBox = new QGroupBox(tr("参数与配置"));
    // Widgets made without a parent get one when the layout holding them is installed on a group
    // box, and the group boxes are taken into the window the same way.
    m_station = new QSpinBox;
    m_station->setObjectName(QStringLiteral("stationSpin"));
    // The upper bound keeps the value within the quint8 it is cast to in readAll().
    m_station->setRange(1, 247);
    m_readButton = new QPushButton(tr("读取全部"));
    m_readButton->setObjectName(QStringLiteral("readAllButton"));
    m_saveButton = new QPushButton(tr("保存为配置…"));
    m_saveButton->setObjectName(QStringLiteral("saveProfileButton"));
    m_loadButton = new QPushButton(tr("载入配置…"));
    m_loadButton->setObjectName(QStringLiteral("loadProfileButton"));
    m_compareButton = new QPushButton(tr("对比"));
    m_compareButton->setObjectName(QStringLiteral("compareButton"));
    m_writeButton = new QPushButton(tr("写入差异"));
    m_writeButton->setObjectName(QStringLiteral("writeDifferencesButton"));
    m_saveAddress = new QCheckBox(tr("配置含地址"));
    m_parameterModel = new QStandardItemModel(1 + kParameterCount, 4, this);
    m_parameterModel->setHorizontalHeaderLabels({ tr("参数"), tr("传感器"), tr("配置"), tr("状态") });
    m_parameterModel->setItem(kAddressRow, NameColumn, cell(tr("地址")));
    for (int row = 0; row < kParameterCount; ++row)
        m_parameterModel->setItem(1 + row, NameColumn, cell(lux::parameterCaption(row)));
    m_parameterView = new QTableView;
    m_parameterView->setModel(m_parameterModel);
    m_parameterView->verticalHeader()->hide();
    m_parameterView->horizontalHeader()->setStretchLastSection(true);
    m_parameterView->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    m_noteLabel = new QLabel;
    m_noteLabel->setObjectName(QStringLiteral("noteLabel"));
    m_noteLabel->setWordWrap(true);
    auto *sensorButtons = new QHBoxLayout;
    sensorButtons->addWidget(new QLabel(tr("地址")));
    sensorButtons->addWidget(m_station);
    for (QWidget *w : { static_cast<QWidget *>(m_readButton), static_cast<QWidget *>(m_saveButton), static_cast<QWidget *>(m_loadButton),
                        static_cast<QWidget *>(m_compareButton), static_cast<QWidget *>(m_writeButton) })
        sensorButtons->addWidget(w);
    sensorButtons->addWidget(m_saveAddress);
    sensorButtons->addStretch();
    auto *sensorLayout = new QVBoxLayout(sensorBox);
    sensorLayout->addLayout(sensorButtons);
    sensorLayout->addWidget(m_parameterView);
    sensorLayout->addWidget(m_noteLabel);

    // The guided address assignment.
    auto *guidedBox = new QGroupBox(tr("逐个分配地址"));
    m_firstAddress = new QSpinBox;
    m_firstAddress->setObjectName(QStringLiteral("firstAddressSpin"));
    m_firstAddress->setRange(lux::kLowestAssignedAddress, lux::kHighestAssignedAddress);
    m_checkFree = new QCheckBox(tr("跳过总线上已应答的地址"));
    m_checkFree->setObjectName(QStringLiteral("checkFreeBox"));
    m_operatorNote = new QLineEdit;
    m_operatorNote->setObjectName(QStringLiteral("operatorNoteEdit"));
    // Just the initial path: recordFile() reads the field each time, so what the user types there
    // counts from then on.
    m_recordEdit = new QLineEdit(QDir(m_seams.folder).filePath(QStringLiteral("commissioning.csv")));
    m_recordEdit->setObjectName(QStringLiteral("recordEdit"));
    m_siteEdit = new QLineEdit;
    m_siteEdit->setObjectName(QStringLiteral("siteEdit"));
    m_startButton = new QPushButton(tr("开始"));
    m_startButton->setObjectName(QStringLiteral("startGuidedButton"));
    m_stopButton = new QPushButton(tr("取消"));
    m_stopButton->setObjectName(QStringLiteral("stopGuidedButton"));
    m_reportButton = new QPushButton(tr("导出报告…"));
    m_reportButton->setObjectName(QStringLiteral("exportReportButton"));
    m_progress = new QLabel(tr("只连接下一个传感器，然后点“开始”。"));
    m_progress->setObjectName(QStringLiteral("progressLabel"));
    m_progress->setWordWrap(true);
    m_recordModel = new QStandardItemModel(0, 6, this);
    m_recordModel->setHorizontalHeaderLabels({ tr("时间"), tr("原地址"), tr("新地址"), tr("参数"), tr("校验"), tr("测量") });
    auto *recordView = new QTableView;
    recordView->setModel(m_recordModel);
    recordView->verticalHeader()->hide();
    recordView->horizontalHeader()->setStretchLastSection(true);
    recordView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *guidedForm = new QFormLayout;
    auto *firstRow = new QHBoxLayout;
    firstRow->addWidget(m_firstAddress);
    firstRow->addWidget(m_checkFree);
    firstRow->addStretch();
    guidedForm->addRow(tr("起始地址"), firstRow);
    guidedForm->addRow(tr("备注"), m_operatorNote);
    guidedForm->addRow(tr("调试记录"), m_recordEdit);
    guidedForm->addRow(tr("现场名称"), m_siteEdit);
    auto *guidedButtons = new QHBoxLayout;
    guidedButtons->addWidget(m_startButton);
    guidedButtons->addWidget(m_stopButton);
    guidedButtons->addWidget(m_reportButton);
    guidedButtons->addStretch();
    auto *guidedLayout = new QVBoxLayout(guidedBox);
    guidedLayout->addLayout(guidedForm);
    guidedLayout->addLayout(guidedButtons);
    guidedLayout->addWidget(m_progress);
    guidedLayout->addWidget(recordView);

    // The bus against the profile.
    auto *busBox = new QGroupBox(tr("检查总线"));
    m_busStations = new QLineEdit(QStringLiteral("1-35"));
    m_busStations->setObjectName(QStringLiteral("busStationsEdit"));
    m_busButton = new QPushButton(tr("检查总线"));
    m_busButton->setObjectName(QStringLiteral("checkBusButton"));
    m_busModel = new QStandardItemModel(0, 3, this);
    m_busModel->setHorizontalHeaderLabels({ tr("地址"), tr("状态"), tr("不同之处") });
    auto *busView = new QTableView;
    busView->setModel(m_busModel);
    busView->verticalHeader()->hide();
    busView->horizontalHeader()->setStretchLastSection(true);
    busView->setMinimumHeight(160);
    auto *busRow = new QHBoxLayout;
    busRow->addWidget(new QLabel(tr("地址")));
    busRow->addWidget(m_busStations, 1);
    busRow->addWidget(m_busButton);
    auto *busLayout = new QVBoxLayout(busBox);
    busLayout->addLayout(busRow);
    busLayout->addWidget(busView);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sensorBox);
    layout->addWidget(guidedBox);
    layout->addWidget(busBox);
    resize(720, 820);

    connect(m_readButton, &QPushButton::clicked, this, &CommissioningWindow::readAll);
    connect(m_saveButton, &QPushButton::clicked, this, &CommissioningWindow::saveProfile);
    connect(m_loadButton, &QPushButton::clicked, this, &CommissioningWindow::loadProfile);
    connect(m_compareButton, &QPushButton::clicked, this, &CommissioningWindow::compare);
    connect(m_writeButton, &QPushButton::clicked, this, &CommissioningWindow::writeDifferences);
    connect(m_startButton, &QPushButton::clicked, this, &CommissioningWindow::startGuided);
    connect(m_stopButton, &QPushButton::clicked, this, &CommissioningWindow::stopGuided);
    connect(m_busButton, &QPushButton::clicked, this, &CommissioningWindow::checkBus);
    connect(m_reportButton, &QPushButton::clicked, this, &CommissioningWindow::exportReport);
    // Results of the bus check and of the read button both arrive here. An index of 0 or more
    // means a check is under way, so the result becomes a line in the bus table and the sensor
    // shown above, with m_read behind it, is left alone.
    connect(m_steps, &lux::ParameterSteps::readFinished, this, [this](const lux::SensorRead &read) {
        if (m_checkIndex >= 0) {
            // Silent means that none of the parameter reads was answered. A station that answered
            // some of them is compared with the profile like any other.
            const bool silent = std::none_of(read.rows.begin(), read.rows.end(), [](const lux::StepOutcome &o) { return o.answered(); });
            QStringList differing;
            if (!silent && m_profile) {
                const lux::ProfileDiff diff = lux::diffProfile(read.values, *m_profile);
                for (int row = 0; row < kParameterCount; ++row) {
                    if (diff.differs[std::size_t(row)])
                        differing << tr("%1 %2（配置 %3）")
                                         .arg(lux::parameterCaption(row), wordText(row, read.values.words[std::size_t(row)]),
                                              lux::parameterText(row, m_profile->words[std::size_t(row)]));
                }
            }
            // For example, a station that differs in one parameter gets a yellow cell and that
            // parameter's value beside the profile's; one that matches gets a green cell and an
            // empty last column.
            const QString state = silent ? tr("无应答") : differing.isEmpty() ? tr("相同") : tr("不同");
            m_busModel->appendRow({ cell(QString::number(read.station)), cell(state, silent ? kRed : differing.isEmpty() ? kGreen : kYellow),
                                    cell(differing.join(QStringLiteral("，"))) });
            // The index moves on before checkNext() looks at it; otherwise the same station would
            // be read over and over. Returning here keeps showRead() out of the check.
            ++m_checkIndex;
            return checkNext();
        }
        showRead(read);
    });
    connect(m_steps, &lux::ParameterSteps::applyFinished, this, &CommissioningWindow::showApplied);
    // The notice crosses as an int and is cast back to the enum in showNotice().
    connect(m_commissioner, &lux::Commissioner::notice, this,
            [this](lux::Commissioner::Notice notice, int address, int waited) { showNotice(int(notice), address, waited); });
    connect(m_commissioner, &lux::Commissioner::sensorDone, this, &CommissioningWindow::addRecord);
    connect(m_commissioner, &lux::Commissioner::finished, this, &CommissioningWindow::updateControls);
    updateControls();
}

CommissioningWindow::~CommissioningWindow() = default;

QString CommissioningWindow::note() const
{
    return m_noteLabel->text();
}

QString CommissioningWindow::recordFile() const
{
    return m_recordEdit->text();
}

// Clearing the style on success matters, as the red of an earlier failure would otherwise stay on
// the label.
void CommissioningWindow::setNote(const QString &text, bool failure)
{
    m_noteLabel->setText(text);
    m_noteLabel->setStyleSheet(failure ? QStringLiteral("color: #B00000;") : QString());
}

void CommissioningWindow::updateControls()
{
    const bool guided = m_commissioner->isRunning();
    // The index is part of this so that the controls stay locked for the whole bus check, also
    // between one station's read and the next.
    const bool busy = m_steps->isBusy() || guided || m_checkIndex >= 0;
    m_readButton->setEnabled(!busy);
    // Saving needs a complete read, because a profile holds a word for every parameter. Comparing
    // and writing accept a partial one.
    m_saveButton->setEnabled(!busy && m_read && m_read->complete());
    m_loadButton->setEnabled(!busy);
    m_compareButton->setEnabled(!busy && m_read && m_profile);
    m_writeButton->setEnabled(!busy && m_read && m_profile);
    m_startButton->setEnabled(!busy);
    m_stopButton->setEnabled(guided);
    m_busButton->setEnabled(!busy && m_profile);
    m_reportButton->setEnabled(!guided && !m_records.isEmpty());
}

// Just starts the read; the result comes through readFinished and showRead(). The controls are
// refreshed afterwards, when the steps count as busy.
void CommissioningWindow::readAll()
{
    setNote(tr("正在读取…"));
    m_steps->readAll(quint8(m_station->value()), true, true);
    updateControls();
}

// The read is stored before compare() is called, since that works from m_read. The cells for
// failed reads come after it because compare() fills the same state column and would paint over
// them.
void CommissioningWindow::showRead(const lux::SensorRead &read)
{
    m_read = read;
    m_station->setValue(read.station);
    auto *address = cell(read.values.address ? QString::number(*read.values.address) : QString());
    m_parameterModel->setItem(kAddressRow, SensorColumn, address);
    for (int row = 0; row < kParameterCount; ++row)
        m_parameterModel->setItem(1 + row, SensorColumn, cell(wordText(row, read.values.words[std::size_t(row)])));
    compare();
    // A read that failed says so in its row, in red.
    if (!read.address.answered())
        m_parameterModel->setItem(kAddressRow, StateColumn, cell(failureText(lux::RequestKind::AddressRead, read.address), kRed));
    for (int row = 0; row < kParameterCount; ++row) {
        const lux::StepOutcome &outcome = read.rows[std::size_t(row)];
        // A request that went out and failed gives its reason; one that was never sent is shown as
        // not read.
        if (!outcome.answered())
            m_parameterModel->setItem(1 + row, StateColumn,
                                      cell(outcome.sent() ? failureText(lux::RequestKind::ParameterRead, outcome) : tr("未读取"), kRed));
    }
    setNote(read.complete() ? tr("已读取地址 %1 的全部参数。").arg(read.station) : tr("有参数未能读取。"), !read.complete());
    updateControls();
}

// The profile column is filled even when no sensor has been read, so a loaded profile can be
// looked at by itself. The state column needs both sides.
void CommissioningWindow::compare()
{
    if (m_profile) {
        m_parameterModel->setItem(kAddressRow, ProfileColumn, cell(m_profile->address ? QString::number(*m_profile->address) : QString()));
        for (int row = 0; row < kParameterCount; ++row)
            m_parameterModel->setItem(1 + row, ProfileColumn, cell(lux::parameterText(row, m_profile->words[std::size_t(row)])));
    }
    if (!m_read || !m_profile)
        return;
    const lux::ProfileDiff diff = lux::diffProfile(m_read->values, *m_profile);
    // A profile without an address makes no demand on it, so the state of that row is left empty
    // instead of reading as same or different.
    m_parameterModel->setItem(kAddressRow, StateColumn,
                              m_profile->address ? cell(diff.addressDiffers ? tr("不同") : tr("相同"), diff.addressDiffers ? kYellow : QColor())
                                                 : cell(QString()));
    for (int row = 0; row < kParameterCount; ++row) {
        const bool differs = diff.differs[std::size_t(row)];
        m_parameterModel->setItem(1 + row, StateColumn, cell(differs ? tr("不同") : tr("相同"), differs ? kYellow : QColor()));
    }
}

// The words are dereferenced below without a test, which rests on the complete() check at the top.
void CommissioningWindow::saveProfile()
{
    if (!m_read || !m_read->complete())
        return;
    const QString path = m_seams.chooseFile(this, tr("保存为配置"), m_seams.folder, tr("传感器配置 (*.luxprofile)"), true);
    if (path.isEmpty())
        return;
    // A name typed without the suffix gets it: "hall" becomes "hall.luxprofile".
    const QString target = path.endsWith(QStringLiteral(".luxprofile")) ? path : path + QStringLiteral(".luxprofile");
    lux::Profile profile;
    for (std::size_t row = 0; row < profile.words.size(); ++row)
        profile.words[row] = *m_read->values.words[row];
    // Without the tick the profile carries no address, so it can be used for many sensors without
    // giving them the same one.
    if (m_saveAddress->isChecked())
        profile.address = m_read->values.address;
    // QSaveFile writes beside the target and replaces it in commit(), so a failure on the way
    // leaves an existing profile as it was. The conditions run in order and stop at the first that
    // fails, and errorString() then tells about that one.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(lux::profileJson(profile, QStringLiteral("luxtool %1").arg(QCoreApplication::applicationVersion()))) < 0 || !file.commit()) {
        setNote(tr("配置未能保存：%1").arg(file.errorString()), true);
        return;
    }
    setNote(tr("配置已保存：%1").arg(QDir::toNativeSeparators(target)));
}

void CommissioningWindow::loadProfile()
{
    const QString path = m_seams.chooseFile(this, tr("载入配置"), m_seams.folder, tr("传感器配置 (*.luxprofile)"), false);
    if (!path.isEmpty())
        loadProfileFrom(path);
}

// m_profile is assigned only after the file has been opened and parsed, so a bad file leaves the
// profile loaded before in use. The comparison is redone at once against the sensor last read, if
// there is one.
bool CommissioningWindow::loadProfileFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setNote(tr("配置未能打开：%1").arg(file.errorString()), true);
        return false;
    }
    const lux::ProfileLoad loaded = lux::parseProfile(file.readAll());
    if (!loaded.profile) {
        setNote(tr("配置有误：%1").arg(loaded.error), true);
        return false;
    }
    m_profile = loaded.profile;
    setNote(tr("已载入配置：%1").arg(QDir::toNativeSeparators(path)));
    compare();
    updateControls();
    return true;
}

// The station comes from the last read and not from the spin box: turning the box to another
// address after reading does not send this sensor's differences to that one. The values read go
// along as the starting point of the difference.
void CommissioningWindow::writeDifferences()
{
    if (!m_read || !m_profile)
        return;
    setNote(tr("正在写入差异…"));
    m_steps->apply(m_read->station, m_read->values, *m_profile);
    updateControls();
}

// Shows what the sensor held when read back, then makes that the current read. m_read is
// dereferenced without a test because writeDifferences(), which starts the apply, does nothing
// without it.
void CommissioningWindow::showApplied(const lux::ApplyReport &report)
{
    for (int row = 0; row < kParameterCount; ++row) {
        const std::size_t r = std::size_t(row);
        m_parameterModel->setItem(1 + row, SensorColumn, cell(wordText(row, report.after.words[r])));
        QString state;
        // The earliest failure decides the text: a write that was sent and not answered, then a
        // read-back not answered, then the comparison. A parameter that was not written skips the
        // first case, so it still shows as verified if its read-back is. The colour depends on the
        // verification alone.
        if (report.writes[r].sent() && !report.writes[r].answered())
            state = tr("写入失败：%1").arg(failureText(lux::RequestKind::ParameterWrite, report.writes[r]));
        else if (!report.reads[r].answered())
            state = tr("回读失败：%1").arg(failureText(lux::RequestKind::ParameterRead, report.reads[r]));
        else
            state = report.verified[r] ? tr("已校验") : tr("回读不同");
        m_parameterModel->setItem(1 + row, StateColumn, cell(state, report.verified[r] ? kGreen : kRed));
    }
    // The address row is left alone when the profile has no address.
    if (report.profile.address) {
        m_parameterModel->setItem(kAddressRow, SensorColumn, cell(report.after.address ? QString::number(*report.after.address) : QString()));
        m_parameterModel->setItem(kAddressRow, StateColumn,
                                  cell(report.addressVerified ? tr("已校验") : tr("未校验"), report.addressVerified ? kGreen : kRed));
    }
    // What the sensor holds now is what a next comparison starts from.
    lux::SensorRead now = *m_read;
    // The station is taken from the report, and the spin box follows below, so the next read or
    // write goes to the address the report ends with.
    now.station = report.station;
    for (std::size_t r = 0; r < std::size_t(kParameterCount); ++r) {
        now.values.words[r] = report.after.words[r];
        // Words and outcomes are replaced together, so both describe the same read-back.
        now.rows[r] = report.reads[r];
    }
    // Without an address read back, the one known before is kept.
    if (report.after.address)
        now.values.address = report.after.address;
    m_read = now;
    m_station->setValue(report.station);
    setNote(report.allVerified() ? tr("全部参数已写入并校验。") : tr("有参数未通过校验（红色）。"), !report.allVerified());
    updateControls();
}

// The fields are read once, here, so changes to the first address, the check or the note wait for
// the next start. A profile is not required: m_profile is passed on even when none is loaded.
void CommissioningWindow::startGuided()
{
    lux::Commissioner::Settings settings;
    settings.firstAddress = m_firstAddress->value();
    settings.checkBus = m_checkFree->isChecked();
    settings.profile = m_profile;
    settings.port = m_seams.portName ? m_seams.portName() : QString();
    settings.note = m_operatorNote->text();
    // The addresses this record file lists as verified are passed along, so those given in earlier
    // sessions are known to the run; pointing the field at another file changes that list.
    settings.givenBefore = CommissioningRecord::verifiedAddresses(recordFile());
    m_commissioner->start(settings);
    updateControls();
}

// The text is set after stop(), so it has the last word over a notice still on the label, and the
// red of such a notice is cleared with it. Sensors already recorded stay in the table and in the
// report.
void CommissioningWindow::stopGuided()
{
    m_commissioner->stop();
    m_progress->setText(tr("已取消。"));
    m_progress->setStyleSheet(QString());
    updateControls();
}

// Waiting comes again with the seconds gone by: address 12 after 5 seconds shows the prompt for 12
// with the 5 seconds added, while at 0 the prompt stands alone.
void CommissioningWindow::showNotice(int notice, int address, int waited)
{
    using Notice = lux::Commissioner::Notice;
    QString text;
    switch (Notice(notice)) {
    case Notice::Waiting:
        text = tr("只连接下一个传感器（将分配地址 %1）：等待其应答读地址…").arg(address);
        if (waited > 0)
            text += tr("（已等待 %1 秒）").arg(waited);
        break;
    case Notice::TwoSensors:
        text = tr("有多个传感器同时应答读地址：一次只能连接一个新传感器。");
        break;
    case Notice::StillConnected:
        text = tr("刚分配地址 %1 的传感器仍在应答：请换上下一个传感器。").arg(address);
        break;
    case Notice::AddressTaken:
        text = tr("地址 %1 在总线上已有传感器应答，改用下一个地址。").arg(address);
        break;
    case Notice::NoAddressLeft:
        text = tr("已没有可分配的地址（最大 35）。");
        break;
    case Notice::Found:
        text = tr("传感器在地址 %1 应答。").arg(address);
        break;
    case Notice::AddressGiven:
        text = tr("已分配地址 %1，正在写入配置并校验…").arg(address);
        break;
    }
    m_progress->setText(text);
    // Red is kept for the two notices the operator has to act on: several sensors connected at
    // once, and no address left. The others clear it.
    m_progress->setStyleSheet(Notice(notice) == Notice::TwoSensors || Notice(notice) == Notice::NoAddressLeft ? QStringLiteral("color: #B00000;")
                                                                                                               : QString());
}

// The sensor is kept in memory first, so the table and the report have it even if the file cannot
// be written.
void CommissioningWindow::addRecord(const lux::CommissionedSensor &sensor)
{
    m_records << sensor;
    QStringList values;
    for (int row = 0; row < kParameterCount; ++row)
        values << wordText(row, sensor.after.words[std::size_t(row)]);
    // The + binds tighter than the ?:, so the reason is added to the "no" alone; a verified sensor
    // shows a plain "yes".
    const QString verified = sensor.verified ? tr("是") : tr("否") + (sensor.failure.isEmpty() ? QString() : QStringLiteral("（%1）").arg(sensor.failure));
    m_recordModel->appendRow({ cell(sensor.at.toLocalTime().toString(QStringLiteral("HH:mm:ss"))), cell(QString::number(sensor.oldAddress)),
                               cell(QString::number(sensor.newAddress)), cell(values.join(QStringLiteral(" / "))),
                               cell(verified, sensor.verified ? kGreen : kRed),
                               cell(sensor.reading[0].isEmpty() ? QString() : tr("%1 lx").arg(sensor.reading[0])) });
    // An empty path switches the record file off. A failed write is reported on the progress label
    // and does not stop the run, so the next notice replaces the message.
    if (!recordFile().isEmpty()) {
        if (const QString error = CommissioningRecord::append(recordFile(), sensor); !error.isEmpty()) {
            m_progress->setText(tr("调试记录未能写入：%1").arg(error));
            m_progress->setStyleSheet(QStringLiteral("color: #B00000;"));
        }
    }
    updateControls();
}

// Bad input returns before the table is emptied, so the results of the last check stay in view.
void CommissioningWindow::checkBus()
{
    if (!m_profile)
        return;
    m_checkStations = lux::parseStationList(m_busStations->text());
    if (m_checkStations.isEmpty()) {
        setNote(tr("地址格式有误：如 1-35 或 5,7,9"), true);
        return;
    }
    m_busModel->removeRows(0, m_busModel->rowCount());
    // Set before the first read starts: from here on readFinished feeds the bus table, and
    // updateControls() sees the window as busy.
    m_checkIndex = 0;
    updateControls();
    checkNext();
}

// Reads one station at a time, each started from the result of the one before. For "5,7", index 0
// reads 5 and index 1 reads 7; index 2 equals the size, so the index returns to -1 and the
// controls are released.
void CommissioningWindow::checkNext()
{
    if (m_checkIndex >= m_checkStations.size()) {
        m_checkIndex = -1;
        updateControls();
        return;
    }
    m_steps->readAll(quint8(m_checkStations[m_checkIndex]), false);
}

void CommissioningWindow::exportReport()
{
    const QString path = m_seams.chooseFile(this, tr("导出报告"), m_seams.folder, tr("PDF 文件 (*.pdf)"), true);
    if (!path.isEmpty())
        exportReportTo(path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
}

// Draws the report by hand, with y as the baseline of the current line. Returns whether the file
// was written and says so in the note as well.
bool CommissioningWindow::exportReportTo(const QString &path)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Comes before the page width and the font metrics are taken, since both are counted in dots.
    // At 300 dots to the inch the margins of 150 are half an inch.
    pdf.setResolution(300);
    pdf.setTitle(tr("传感器调试报告"));
    pdf.setCreator(QStringLiteral("luxtool"));
    QPainter painter;
    // begin() fails when the file cannot be opened for writing, so a bad path ends here before
    // anything is drawn.
    if (!painter.begin(&pdf)) {
        setNote(tr("报告未能写入：%1").arg(QDir::toNativeSeparators(path)), true);
        return false;
    }
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(10);
    painter.setFont(font);
    // 1.4 times the font height, multiplied before dividing to stay in whole numbers: a height of
    // 40 gives 56.
    const int lineHeight = painter.fontMetrics().height() * 14 / 10;
    const int left = 150;
    const int width = pdf.width() - 2 * left;
    // Text is drawn upwards from its baseline, so the first one lies a line below the top margin.
    int y = 150 + lineHeight;
    // Moves down a line and turns the page once the baseline would fall into the bottom margin.
    // Lines have to advance through this; one that adds to y directly, as after the title, gets no
    // page break.
    const auto newLine = [&] {
        y += lineHeight;
        if (y > pdf.height() - 150) {
            pdf.newPage();
            y = 150 + lineHeight;
        }
    };
    QFont title = font;
    title.setPointSize(16);
    painter.setFont(title);
    painter.drawText(left, y, tr("传感器调试报告"));
    y += lineHeight;
    painter.setFont(font);
    newLine();
    const qsizetype verified = std::count_if(m_records.begin(), m_records.end(), [](const lux::CommissionedSensor &s) { return s.verified; });
    painter.drawText(left, y, tr("现场：%1").arg(m_siteEdit->text()));
    newLine();
    painter.drawText(left, y, tr("日期：%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    newLine();
    painter.drawText(left, y, tr("传感器：%1 个，已校验 %2 个，未校验 %3 个").arg(m_records.size()).arg(verified).arg(m_records.size() - verified));
    newLine();
    newLine();
    const QStringList headers{ tr("时间"), tr("端口"), tr("原地址"), tr("新地址"), lux::parameterCaption(0), lux::parameterCaption(1),
                               lux::parameterCaption(2), lux::parameterCaption(3), tr("校验"), tr("光照度") };
    // One entry for each header, and drawRow() uses the field's position as index, so a row may
    // not have more fields than this list. With a width of 2000, the third column starts 400 dots
    // right of the margin.
    const QList<int> columns{ 0, 10, 20, 27, 34, 48, 57, 71, 80, 88 }; // percent of the width
    const auto drawRow = [&](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            painter.drawText(left + width * columns[i] / 100, y, fields[i]);
        newLine();
    };
    drawRow(headers);
    for (const lux::CommissionedSensor &sensor : std::as_const(m_records)) {
        QStringList fields{ sensor.at.toLocalTime().toString(QStringLiteral("HH:mm:ss")), sensor.port, QString::number(sensor.oldAddress),
                            QString::number(sensor.newAddress) };
        // Four fields before, one for each parameter and two after make up the ten columns.
        for (int row = 0; row < kParameterCount; ++row)
            fields << wordText(row, sensor.after.words[std::size_t(row)]);
        fields << (sensor.verified ? tr("是") : tr("否")) << sensor.reading[0];
        drawRow(fields);
        // Note and failure share an extra line, set in from the second column. trimmed() removes
        // the two joining spaces when one of them is empty.
        if (!sensor.note.isEmpty() || !sensor.failure.isEmpty()) {
            painter.drawText(left + width * columns[1] / 100, y, QStringList{ sensor.note, sensor.failure }.join(QStringLiteral("  ")).trimmed());
            newLine();
        }
    }
    // The document is completed in end(), so success can be told only now, and the note depends on
    // its result.
    const bool ok = painter.end();
    setNote(ok ? tr("报告已导出：%1").arg(QDir::toNativeSeparators(path)) : tr("报告未能写入：%1").arg(QDir::toNativeSeparators(path)), !ok);
    return ok;
}

void CommissioningWindow::closeEvent(QCloseEvent *event)
{
    // Closed, it asks nothing more: nothing writes to a sensor unseen.
    m_commissioner->stop();
    m_steps->cancel();
    // Without this a check cut short would leave the window busy when it is shown again, with its
    // buttons disabled, and a later read would be taken for one of the check.
    m_checkIndex = -1;
    updateControls();
    QWidget::closeEvent(event);
}
