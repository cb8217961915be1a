#include "portlistdescriptions.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Shows an item's description where it has one, its text otherwise.
class DescriptionDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant description = index.data(PortListDescriptions::DescriptionRole);
        if (description.isValid())
            option->text = description.toString();
    }
};

} // namespace

PortListDescriptions::PortListDescriptions(QComboBox *portList, const QString &settingsDir, DeviceLister listDevices)
    : QObject(portList), m_portList(portList), m_settingsDir(settingsDir), m_listDevices(std::move(listDevices))
{
    m_portList->setItemDelegate(new DescriptionDelegate(m_portList));
    m_portList->view()->setTextElideMode(Qt::ElideMiddle);
    // The drop-down is a window of its own; it is shown each time the list opens. Only then are
    // the descriptions read: listing the system's devices is a good part of a start-up.
    m_portList->view()->window()->installEventFilter(this);
}

void PortListDescriptions::refresh()
{
    const QList<SerialDevice> devices = m_listDevices ? m_listDevices() : QList<SerialDevice>{};
    const SystemConsoles consoles = SystemConsoles::read();
    // A change of the current item's data puts the item's text back into the edit part; what the
    // operator typed there stays.
    QLineEdit *edit = m_portList->lineEdit();
    const QString typed = edit ? edit->text() : QString();
    for (int p = 0; p < m_portList->count(); ++p) {
        const int number = p + 1;
        const QString text = describePort(number, routePort(number, m_settingsDir), devices, consoles);
        if (m_portList->itemData(p, DescriptionRole).toString() != text)
            m_portList->setItemData(p, text, DescriptionRole);
    }
    if (edit && edit->text() != typed)
        edit->setText(typed);
}

bool PortListDescriptions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_portList->view()->window()) {
        refresh();
        widenPopup();
    }
    return QObject::eventFilter(watched, event);
}

void PortListDescriptions::widenPopup()
{
    // The drop-down is as wide as the box, which holds "COM16" and no more; the descriptions need
    // the width of the longest.
    QAbstractItemView *view = m_portList->view();
    QWidget *popup = view->window();
    const int needed = view->sizeHintForColumn(0) + 2 * view->frameWidth()
        + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) + 8;
    if (popup->width() >= needed)
        return;
    QRect area = popup->geometry();
    area.setWidth(needed);
    if (const QScreen *screen = popup->screen()) {
        const QRect available = screen->availableGeometry();
        if (area.width() > available.width())
            area.setWidth(available.width());
        if (area.right() > available.right())
            area.moveRight(available.right());
    }
    popup->setGeometry(area);
}
