#include "recordsmenu.h"

#include <QAction>

namespace {

QAction *entry(QObject *parent, const QString &text, const char *name)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

QAction *separator(QObject *parent)
{
    auto *action = new QAction(parent);
    action->setSeparator(true);
    return action;
}

} // namespace

RecordsMenu::RecordsMenu(QObject *parent)
    : QObject(parent),
      m_trafficLog(entry(this, tr("通讯记录…"), "trafficLogAction")),
      m_startRecording(entry(this, tr("开始记录…"), "startRecordingAction")),
      m_stopRecording(entry(this, tr("停止记录"), "stopRecordingAction")),
      m_trend(entry(this, tr("趋势图…"), "trendAction"))
{
    m_entries = { m_trafficLog, separator(this), m_startRecording, m_stopRecording, separator(this), m_trend };
    showRecording(false);
}

QList<QAction *> RecordsMenu::entries() const
{
    return m_entries;
}

void RecordsMenu::showRecording(bool recording)
{
    m_startRecording->setEnabled(!recording);
    m_stopRecording->setEnabled(recording);
}
