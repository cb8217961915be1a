#include "porttools.h"

#include "portlistdescriptions.h"
#include "portmappingdialog.h"
#include "serial/commcontrol.h"
#include "serial/settingsfiles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>

namespace {

// One line that fits the room it is given: cut short with an ellipsis, the whole text in its
// tooltip, so a long reason never widens the window.
class ElidedLabel final : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return { 0, QLabel::minimumSizeHint().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

// Shows why the port did not open, beside the outcome in the status bar, until an open succeeds.
// A label of its own rather than a status message: hovering a menu entry clears messages.
class OpenFailureStatus final : public QObject
{
public:
    OpenFailureStatus(QStatusBar *bar, CommControl &comm) : QObject(bar), m_label(new ElidedLabel(bar))
    {
        m_label->setObjectName(QStringLiteral("portFailure"));
        // Dark red on its own light ground, whatever the desktop's theme gives the bar.
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
        palette.setColor(QPalette::Window, QColor(255, 235, 235));
        m_label->setPalette(palette);
        m_label->setAutoFillBackground(true);
        bar->addWidget(m_label, 3);
        connect(&comm, &CommControl::openAttempted, this, &OpenFailureStatus::show);
        show(comm.openFailure());
    }

private:
    void show(const QString &reason)
    {
        m_label->setText(reason);
        m_label->setToolTip(reason);
        m_label->setVisible(!reason.isEmpty());
    }

    QLabel *m_label;
};

} // namespace

void installPortTools(QMainWindow &frame, QMenu *menu, CommControl &comm, const QString &settingsDir,
                      DeviceLister listDevices)
{
    if (!listDevices)
        listDevices = [] { return presentSerialDevices(); };

    QPointer<PortListDescriptions> descriptions;
    if (auto *portList = frame.findChild<QComboBox *>(QStringLiteral("Combo1")))
        descriptions = new PortListDescriptions(portList, settingsDir, listDevices);

    QAction *action = menu->addAction(QCoreApplication::translate("PortTools", "串口映射…"));
    action->setObjectName(QStringLiteral("portMappingAction"));
    QObject::connect(action, &QAction::triggered, &frame, [&frame, settingsDir, listDevices, descriptions] {
        auto *dialog = new PortMappingDialog(settingsDir, listDevices, &frame);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (descriptions)
            QObject::connect(dialog, &PortMappingDialog::mappingChanged, descriptions, &PortListDescriptions::refresh);
        dialog->open();
    });

    new OpenFailureStatus(frame.statusBar(), comm);

    // A settings file that is there but was not read (a link, a FIFO, a directory, too large),
    // said once at the start, beside the outcome.
    const QStringList notes = settingsFileNotes(settingsDir);
    if (!notes.isEmpty()) {
        auto *note = new ElidedLabel(notes.join(QStringLiteral("；")), frame.statusBar());
        note->setObjectName(QStringLiteral("settingsNote"));
        note->setToolTip(notes.join(QLatin1Char('\n')));
        frame.statusBar()->addWidget(note, 2);
    }
}
