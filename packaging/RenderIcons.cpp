// Renders the application's mark into the PNG sizes of the icon theme:
//   DeruzevRenderIcons <mark.svg> <icons folder> <icon name> <size>...
// writes <icons folder>/<size>x<size>/apps/<icon name>.png for each size.
// Built and run by the build; the PNGs are never checked in.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: DeruzevRenderIcons <mark.svg> <icons folder> <icon name> <size>...\n", stderr);
        return 2;
    }
    // Drawing into an image needs no display and no application object.
    QSvgRenderer mark(QString::fromLocal8Bit(argv[1]));
    if (!mark.isValid()) {
        std::fprintf(stderr, "DeruzevRenderIcons: %s is not a readable SVG image\n", argv[1]);
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int index = 4; index < argc; ++index) {
        char* end = nullptr;
        const long size = std::strtol(argv[index], &end, 10);
        if (end == argv[index] || *end != '\0' || size < 8 || size > 1024) {
            std::fprintf(stderr, "DeruzevRenderIcons: %s is not an icon size\n", argv[index]);
            return 2;
        }
        const int side = static_cast<int>(size);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            mark.render(&painter, QRectF(0, 0, side, side));
        }
        const QString sub = QStringLiteral("%1x%1/apps").arg(side);
        if (!folder.mkpath(sub)) {
            std::fprintf(stderr, "DeruzevRenderIcons: cannot make %s\n", qPrintable(folder.filePath(sub)));
            return 1;
        }
        const QString path = folder.filePath(sub + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "DeruzevRenderIcons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
