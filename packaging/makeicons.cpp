// Writes the application icon as PNG files into the given directory: the squares for the
// desktop's icon theme (luxtool-16.png ... luxtool-48.png) and the large 240 x 229 picture
// (luxtool-240x229.png). The drawing itself is applicationIconImage().
#include "console/artwork.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const QSize size : applicationIconSizes()) {
        const QString name = size.width() == size.height()
            ? QStringLiteral("luxtool-%1.png").arg(size.width())
            : QStringLiteral("luxtool-%1x%2.png").arg(size.width()).arg(size.height());
        if (!applicationIconImage(size).save(out.filePath(name)))
            return 1;
    }
    return 0;
}
