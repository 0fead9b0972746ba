#include "UI/Icons/SymbolSet.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

static void initSymbolResources() { Q_INIT_RESOURCE(QuorvelSymbols); }

namespace quorvel {
namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/symbols/%1.svg").arg(name); }

// The SVG text of a symbol, loaded once per name.
const QByteArray* svgSource(const QString& name) {
  static bool initialised = false;
  if (!initialised) {
    initSymbolResources();
    initialised = true;
  }
  static QHash<QString, QByteArray> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    QFile file(resourcePath(name));
    QByteArray data;
    if (!name.contains(QLatin1Char('/')) && file.open(QIODevice::ReadOnly)) data = file.readAll();
    it = cache.insert(name, data);
  }
  return it->isEmpty() ? nullptr : &*it;
}

}  // namespace

bool SymbolSet::contains(const QString& name) { return svgSource(name) != nullptr; }

QStringList SymbolSet::names() {
  svgSource(QStringLiteral("person"));
  QStringList result;
  for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files)) {
    result << file.chopped(4);
  }
  return result;
}

QImage SymbolSet::image(const QString& name, const QColor& color, const QSize& size) {
  const QByteArray* source = svgSource(name);
  if (!source || size.isEmpty()) return {};
  // Rows and sidebar items draw the same few symbols on every paint; SVG rendering is the
  // expensive part, so finished images are kept (bounded by their bytes).
  static QCache<QString, QImage> rendered(8 * 1024 * 1024);
  const QString key = QStringLiteral("%1|%2|%3x%4")
                          .arg(name)
                          .arg(color.rgba(), 0, 16)
                          .arg(size.width())
                          .arg(size.height());
  if (const QImage* cached = rendered.object(key)) return *cached;
  QByteArray svg = *source;
  svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(svg);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  rendered.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
  return image;
}

QIcon SymbolSet::icon(const QString& name, const QColor& color, int size) {
  if (!contains(name)) return {};
  QIcon icon;
  for (int scale : {1, 2}) {
    const QSize pixels(size * scale, size * scale);
    QPixmap normal = QPixmap::fromImage(image(name, color, pixels));
    normal.setDevicePixelRatio(scale);
    icon.addPixmap(normal, QIcon::Normal);
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.35);
    QPixmap disabled = QPixmap::fromImage(image(name, faded, pixels));
    disabled.setDevicePixelRatio(scale);
    icon.addPixmap(disabled, QIcon::Disabled);
  }
  return icon;
}

}  // namespace quorvel
