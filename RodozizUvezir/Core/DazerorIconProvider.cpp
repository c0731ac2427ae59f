/*
 * Serves QML image requests. The id gives a colour and a symbol name; the matching bundled SVG is
 * loaded, its placeholder colour replaced, and the result painted into a transparent image of the
 * requested size. requestImage parses the id, iconPath validates the name and finds the file, and
 * render draws it. Each failure returns the blank transparent image, so QML still receives the
 * size it reported.
 */
#include "DazerorIconProvider.h"

#include "Platform/Diagnostics.h"
#include "Platform/ResourceBundle.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

constexpr int defaultSide = 32;
// Icons draw in "currentColor"; the requested colour replaces it.
constexpr char colourPlaceholder[] = "currentColor";

bool isSymbolName(const QString &name)
{
    // Dots may only separate lowercase or digit runs, so no slash or ".." can reach the resource
    // path.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return pattern.match(name).hasMatch();
}

QImage transparentImage(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

DazerorIconProvider::DazerorIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QString DazerorIconProvider::iconPath(const QString &symbolName)
{
    if (!isSymbolName(symbolName))
        return {};
    const QString path = ResourceBundle::path(QStringLiteral("Icons/%1.svg").arg(symbolName));
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QImage DazerorIconProvider::render(const QString &symbolName, const QColor &color, const QSize &size)
{
    QImage image = transparentImage(size);
    const QString path = iconPath(symbolName);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Diagnostics::log(QStringLiteral("Icons"), QStringLiteral("no icon named \"%1\"").arg(symbolName));
        return image;
    }
    QByteArray svg = file.readAll();
    // HexRgb drops alpha; the colour's alpha becomes the painter's opacity below.
    svg.replace(colourPlaceholder, color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        Diagnostics::log(QStringLiteral("Icons"), QStringLiteral("icon \"%1\" is not a valid SVG").arg(symbolName));
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    // A non-square icon keeps its proportions inside the target rect.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

QImage DazerorIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Each non-positive dimension falls back to 32 on its own: requested 0x20 gives 32x20.
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : defaultSide,
                     requestedSize.height() > 0 ? requestedSize.height() : defaultSide);
    if (size)
        *size = side;
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    // Without a slash, left(-1) is the whole id, but the slash test rejects it anyway. Eight hex
    // digits are read as alpha first: "80ff9500/x" draws at half opacity.
    const QColor color(QLatin1Char('#') + id.left(slash));
    if (slash < 0 || !color.isValid())
        return transparentImage(side);
    return render(id.mid(slash + 1), color, side);
}
