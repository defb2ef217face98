// Renders the program's scalable icon to the bitmap sizes of the hicolor icon theme, at build time, so
// that only the SVG is kept in the sources. Usage: qarvin_render_icon ICON.svg OUT-FOLDER SIZE...
// writes OUT-FOLDER/SIZExSIZE/apps/qarvin.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ICON.svg OUT-FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  // Drawing into an image needs no display; the build may run without one.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
    if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/qarvin.png"), "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s/qarvin.png\n", argv[0], qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
