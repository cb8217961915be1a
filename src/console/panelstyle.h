#pragma once

#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QSize>

#include <array>
#include <vector>

// The application's style, except that a line edit's panel (its base and its rounded,
// antialiased frame) is drawn once for each size, state and set of colours and then copied: the
// value boxes repaint twice an exchange, and the copy is the same picture. Drawing that is not on
// whole device pixels is left to the style itself.
class CachedPanelStyle final : public QProxyStyle
{
public:
    CachedPanelStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    struct Panel
    {
        QSize size;
        int state = 0;
        int lineWidth = 0;
        int midLineWidth = 0;
        int features = 0;
        int direction = 0;
        qreal pixelRatio = 1;
        std::array<QRgb, QPalette::NColorRoles> colours{};
        QPixmap picture;

        bool sameAs(const Panel &other) const;
    };
    // A few states at most: the boxes share one size; focus and the colours make the rest.
    static constexpr size_t kKept = 8;
    mutable std::vector<Panel> m_panels;
};
