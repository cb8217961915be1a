#include "underlay.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

bool paintsOpaque(const QWidget *widget)
{
    return widget->isWindow() || widget->testAttribute(Qt::WA_OpaquePaintEvent)
        || (widget->autoFillBackground() && widget->palette().brush(widget->backgroundRole()).isOpaque());
}

class Underlay final : public QObject
{
public:
    explicit Underlay(QWidget *widget) : QObject(widget), m_widget(widget)
    {
        setObjectName(QStringLiteral("underlay"));
        widget->installEventFilter(this);
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget) {
            // A lower sibling that overlaps the widget repainted: it may look different now.
            if (event->type() == QEvent::Paint && !m_rendering && m_valid) {
                m_valid = false;
                m_widget->update();
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::Paint: {
            const std::vector<quint64> key = currentKey();
            if (!m_valid || key != m_key) {
                render();
                m_key = key;
            }
            QPainter painter(m_widget);
            painter.setClipRegion(static_cast<QPaintEvent *>(event)->region());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawPixmap(0, 0, m_picture);
            break;
        }
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::ActivationChange:
        case QEvent::Show:
            m_valid = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // From the nearest opaque ancestor down to the widget's parent.
    std::vector<QWidget *> ancestors() const
    {
        std::vector<QWidget *> chain;
        for (QWidget *up = m_widget->parentWidget(); up; up = up->parentWidget()) {
            chain.insert(chain.begin(), up);
            if (paintsOpaque(up))
                break;
        }
        return chain;
    }

    // What the picture depends on beyond the events above: the ancestors' palettes (the widget's
    // own changes with every exchange and is not part of it) and where the widget sits.
    std::vector<quint64> currentKey() const
    {
        std::vector<quint64> key;
        for (const QWidget *up : ancestors())
            key.push_back(up->palette().cacheKey());
        const QWidget *top = m_widget->window();
        const QPoint at = m_widget->mapTo(top, QPoint(0, 0));
        key.push_back((quint64(quint32(at.x())) << 32) | quint32(at.y()));
        key.push_back((quint64(quint32(m_widget->width())) << 32) | quint32(m_widget->height()));
        return key;
    }

    // Renders what source paints of area (in the window's coordinates) at its place in the
    // picture; false when source has nothing there.
    bool renderPart(QPainter &painter, QWidget *source, const QRect &area, QWidget::RenderFlags flags) const
    {
        const QWidget *top = m_widget->window();
        const QPoint at = source->mapTo(top, QPoint(0, 0));
        const QRect part = area.translated(-at).intersected(source->rect());
        if (part.isEmpty())
            return false;
        // The part's top left corner lands on the target offset.
        source->render(&painter, part.topLeft() + at - area.topLeft(), QRegion(part), flags);
        return true;
    }

    void render()
    {
        m_rendering = true;
        const qreal ratio = m_widget->devicePixelRatioF();
        m_picture = QPixmap(m_widget->size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(m_widget->palette().color(QPalette::Window));
        QPainter painter(&m_picture);
        const QWidget *top = m_widget->window();
        const QPoint origin = m_widget->mapTo(top, QPoint(0, 0));
        const QRect area(origin, m_widget->size());
        for (const QPointer<QWidget> &sibling : m_watchedSiblings) {
            if (sibling)
                sibling->removeEventFilter(this);
        }
        m_watchedSiblings.clear();

        const std::vector<QWidget *> chain = ancestors();
        for (size_t level = 0; level < chain.size(); ++level) {
            QWidget *ancestor = chain[level];
            // The ancestor's own painting, without its children; a window's background is
            // painted whether it fills it itself or not.
            renderPart(painter, ancestor, area,
                       ancestor->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
            // Its children below the next level down that overlap the widget, with theirs.
            const QWidget *next = level + 1 < chain.size() ? chain[level + 1] : m_widget;
            for (QObject *child : ancestor->children()) {
                if (child == next)
                    break;
                auto *lower = qobject_cast<QWidget *>(child);
                if (!lower || lower->isWindow() || !lower->isVisible())
                    continue;
                if (!renderPart(painter, lower, area, QWidget::DrawChildren))
                    continue;
                lower->installEventFilter(this);
                m_watchedSiblings.push_back(lower);
            }
        }
        painter.end();
        m_valid = true;
        m_rendering = false;
    }

    QWidget *m_widget;
    QPixmap m_picture;
    std::vector<quint64> m_key;
    std::vector<QPointer<QWidget>> m_watchedSiblings;
    bool m_valid = false;
    bool m_rendering = false;
};

} // namespace

void paintOverUnderlay(QWidget *widget)
{
    new Underlay(widget);
}
