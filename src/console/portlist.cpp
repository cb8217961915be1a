// The drop-down of the port list: where each item leads, as the frame describes it, in place of
// the bare COMn name. The items and the closed box keep their names.
#include "frmmain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>

#include <functional>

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
        const QVariant description = index.data(frmMain::kPortDescriptionRole);
        if (description.isValid())
            option->text = description.toString();
    }
};

// Calls shown each time the watched window is shown.
class ShowWatch final : public QObject
{
public:
    ShowWatch(QObject *watched, std::function<void()> shown) : QObject(watched), m_shown(std::move(shown))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            m_shown();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_shown;
};

// The drop-down is as wide as the box, which holds "COM16" and no more; the descriptions need
// the width of the longest, within the screen.
void widenPopup(QComboBox *list)
{
    QAbstractItemView *view = list->view();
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

} // namespace

void frmMain::watchPortList()
{
    Combo1->setItemDelegate(new DescriptionDelegate(Combo1));
    Combo1->view()->setTextElideMode(Qt::ElideMiddle);
    // The drop-down is a window of its own, shown each time the list opens: the descriptions are
    // asked for then, so an adapter plugged in a moment ago shows.
    new ShowWatch(Combo1->view()->window(), [this] {
        emit portListOpening();
        if (m_portsDescribed)
            widenPopup(Combo1);
    });
}

void frmMain::setPortDescriptions(const QStringList &descriptions)
{
    m_portsDescribed = true;
    // A change of the current item's data puts the item's text back into the edit part; what the
    // operator typed there stays.
    QLineEdit *edit = Combo1->lineEdit();
    const QString typed = edit ? edit->text() : QString();
    for (int p = 0; p < Combo1->count() && p < descriptions.size(); ++p) {
        if (Combo1->itemData(p, kPortDescriptionRole).toString() != descriptions[p])
            Combo1->setItemData(p, descriptions[p], kPortDescriptionRole);
    }
    if (edit && edit->text() != typed)
        edit->setText(typed);
}
