#include "panelstyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

CachedPanelStyle::CachedPanelStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
}

bool CachedPanelStyle::Panel::sameAs(const Panel &other) const
{
    return size == other.size && state == other.state && lineWidth == other.lineWidth
        && midLineWidth == other.midLineWidth && features == other.features && direction == other.direction
        && pixelRatio == other.pixelRatio && colours == other.colours;
}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    const QTransform device = painter->deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
        && device.dy() == std::floor(device.dy());
    if (element != PE_PanelLineEdit || !frame || !wholePixels || frame->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }

    Panel wanted;
    wanted.size = frame->rect.size();
    wanted.state = int(frame->state);
    wanted.lineWidth = frame->lineWidth;
    wanted.midLineWidth = frame->midLineWidth;
    wanted.features = int(frame->features);
    wanted.direction = int(frame->direction);
    wanted.pixelRatio = painter->device()->devicePixelRatio();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const QBrush &brush = frame->palette.brush(QPalette::ColorRole(role));
        // A gradient or a texture is drawn relative to more than the panel's own rectangle.
        if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        wanted.colours[size_t(role)] = brush.color().rgba();
    }

    auto kept = std::find_if(m_panels.begin(), m_panels.end(), [&](const Panel &panel) { return panel.sameAs(wanted); });
    if (kept == m_panels.end()) {
        wanted.picture = QPixmap(wanted.size * wanted.pixelRatio);
        wanted.picture.setDevicePixelRatio(wanted.pixelRatio);
        wanted.picture.fill(Qt::transparent);
        QStyleOptionFrame atOrigin = *frame;
        atOrigin.rect.moveTo(0, 0);
        QPainter picture(&wanted.picture);
        picture.setRenderHints(painter->renderHints());
        QProxyStyle::drawPrimitive(element, &atOrigin, &picture, widget);
        picture.end();
        if (m_panels.size() >= kKept)
            m_panels.erase(m_panels.begin());
        m_panels.push_back(std::move(wanted));
        kept = m_panels.end() - 1;
    }
    painter->drawPixmap(frame->rect.topLeft(), kept->picture);
}
