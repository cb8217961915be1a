#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

// The pictures of the window are drawn here rather than shipped as image files.
enum class Indicator { NotConnected, Waiting, Connected };

// 16 x 16 disc of the status indicator: red on transparent; yellow and green on a grey square.
QPixmap indicatorPicture(Indicator kind);

// A small sun over a light-meter dial: squares of 16, 24, 32 and 48 pixels, and the large
// 240 x 229 picture.
QIcon applicationIcon();
QList<QSize> applicationIconSizes();
QImage applicationIconImage(QSize size);
