// Writes the application icon as PNG files (luxtool-16.png ... luxtool-48.png) into the given
// directory, for the desktop's icon theme. The drawing itself is applicationIconImage().
#include "console/artwork.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int size : { 16, 24, 32, 48 }) {
        if (!applicationIconImage(size).save(out.filePath(QStringLiteral("luxtool-%1.png").arg(size))))
            return 1;
    }
    return 0;
}
