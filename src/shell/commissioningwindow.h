#pragma once

#include "link/commissionedsensor.h"
#include "link/profile.h"
#include "poll/parametersteps.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace lux {
class Commissioner;
class ModbusMaster;
}

// 传感器调试: one sensor's parameters against a profile (read, saved, loaded, compared, the
// differences written and read back), the guided address assignment one sensor at a time with
// its record and report, and the bus checked against the profile. Non-modal, on the main window's
// master; the main window's client area does not change.
class CommissioningWindow : public QWidget
{
    Q_OBJECT
public:
    struct Seams
    {
        // A file to open (save false) or write (save true), starting in folder; empty when cancelled.
        std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filter, bool save)> chooseFile;
        // The port the record names.
        std::function<QString()> portName;
        // Where the record and the report start: beside the recordings.
        QString folder;
    };

    CommissioningWindow(lux::ModbusMaster &master, Seams seams, QWidget *parent = nullptr);
    ~CommissioningWindow() override;

    // Rows: 地址 and the four parameters; columns: 参数, 传感器, 配置, 状态.
    const QStandardItemModel &parameters() const { return *m_parameterModel; }
    const QStandardItemModel &commissioned() const { return *m_recordModel; }
    const QStandardItemModel &busCheck() const { return *m_busModel; }
    const QList<lux::CommissionedSensor> &records() const { return m_records; }
    QString note() const;
    QString recordFile() const;
    const std::optional<lux::Profile> &profile() const { return m_profile; }

public slots:
    void readAll();
    void saveProfile();
    void loadProfile();
    bool loadProfileFrom(const QString &path);
    void compare();
    void writeDifferences();
    void startGuided();
    void stopGuided();
    void checkBus();
    void exportReport();
    bool exportReportTo(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showRead(const lux::SensorRead &read);
    void showApplied(const lux::ApplyReport &report);
    void showNotice(int notice, int address, int waited);
    void addRecord(const lux::CommissionedSensor &sensor);
    void checkNext();
    void setNote(const QString &text, bool failure = false);
    void updateControls();

    lux::ModbusMaster &m_master;
    Seams m_seams;
    lux::ParameterSteps *m_steps = nullptr;
    lux::Commissioner *m_commissioner = nullptr;
    std::optional<lux::Profile> m_profile;
    std::optional<lux::SensorRead> m_read;
    QList<lux::CommissionedSensor> m_records;
    QList<int> m_checkStations;
    qsizetype m_checkIndex = -1; // -1: no bus check running

    QSpinBox *m_station = nullptr;
    QStandardItemModel *m_parameterModel = nullptr;
    QTableView *m_parameterView = nullptr;
    QPushButton *m_readButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_loadButton = nullptr;
    QPushButton *m_compareButton = nullptr;
    QPushButton *m_writeButton = nullptr;
    QCheckBox *m_saveAddress = nullptr;
    QLabel *m_noteLabel = nullptr;

    QSpinBox *m_firstAddress = nullptr;
    QCheckBox *m_checkFree = nullptr;
    QLineEdit *m_operatorNote = nullptr;
    QLineEdit *m_recordEdit = nullptr;
    QLineEdit *m_siteEdit = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QPushButton *m_reportButton = nullptr;
    QLabel *m_progress = nullptr;
    QStandardItemModel *m_recordModel = nullptr;

    QLineEdit *m_busStations = nullptr;
    QPushButton *m_busButton = nullptr;
    QStandardItemModel *m_busModel = nullptr;
};
