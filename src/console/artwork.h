#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

// The pictures of the window are drawn here rather than shipped as image files.
enum class Indicator { NotConnected, Waiting, Connected };

// 16 x 16 disc of the status indicator: red on transparent; yellow and green on a grey square.
// Drawn in pixelRatio device pixels to the logical one, so a high-density screen shows it sharp.
QPixmap indicatorPicture(Indicator kind, qreal pixelRatio = 1);

// A small sun over a light-meter dial: squares of 16, 24, 32 and 48 pixels, and the large
// 240 x 229 picture.
QIcon applicationIcon();
QList<QSize> applicationIconSizes();
QImage applicationIconImage(QSize size);
