#include "artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace {

void drawDisc(QPainter &p, const QColor &fill, const QColor &rim, const QColor &highlight)
{
    p.setPen(rim.isValid() ? QPen(rim, 1.0) : Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(highlight);
    p.drawEllipse(QRectF(4, 4, 3.5, 3));
}

} // namespace

QPixmap indicatorPicture(Indicator kind, qreal pixelRatio)
{
    const QRect square(0, 0, 16, 16);
    QPixmap pixmap(square.size() * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(212, 208, 200);
    switch (kind) {
    case Indicator::NotConnected:
        drawDisc(p, QColor(255, 0, 0), QColor(), Qt::white);
        break;
    case Indicator::Waiting:
        p.fillRect(square, grey);
        drawDisc(p, QColor(250, 238, 2), QColor(31, 30, 0), QColor(255, 252, 200));
        break;
    case Indicator::Connected:
        p.fillRect(square, grey);
        drawDisc(p, QColor(40, 250, 2), QColor(86, 162, 2), Qt::white);
        break;
    }
    return pixmap;
}

QImage applicationIconImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 48-unit square, centred in an image that is not square.
    const qreal side = std::min(size.width(), size.height());
    p.translate((size.width() - side) / 2, (size.height() - side) / 2);
    p.scale(side / 48.0, side / 48.0);

    // Sun: a disc with eight rays in the upper half.
    const QPointF centre(24, 20);
    p.setPen(QPen(QColor(240, 160, 0), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(centre + QPointF(13 * qCos(a), 13 * qSin(a)), centre + QPointF(18 * qCos(a), 18 * qSin(a)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0));
    p.drawEllipse(centre, 9, 9);

    // Meter: a dark body with a dial and a needle at the bottom.
    p.setBrush(QColor(50, 60, 70));
    p.drawRoundedRect(QRectF(8, 32, 32, 14), 3, 3);
    p.setPen(QPen(QColor(120, 230, 120), 2));
    QPainterPath dial;
    dial.moveTo(13, 43);
    dial.quadTo(24, 33, 35, 43);
    p.setBrush(Qt::NoBrush);
    p.drawPath(dial);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 44), QPointF(30, 37));
    p.end();
    return image;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const QSize size : applicationIconSizes())
        icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
    return icon;
}

QList<QSize> applicationIconSizes()
{
    return { QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(240, 229) };
}
