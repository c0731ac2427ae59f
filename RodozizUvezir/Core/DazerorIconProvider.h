#pragma once

#include <QQuickImageProvider>

// Draws the studio's icon set (the SVGs in the resource bundle's "Icons"
// folder, named after their symbols) in one colour. Image ids have the form
// "<rrggbb or aarrggbb>/<symbol name>", e.g. "ff9500/exclamationmark.triangle.fill";
// QML reaches it through DazerorIcon. An unknown or malformed name draws a
// transparent image of the requested size.
class DazerorIconProvider : public QQuickImageProvider
{
public:
    static constexpr char providerId[] = "dazerorIcon";

    DazerorIconProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The SVG file of a symbol; empty when the name is not a plain symbol
    // name ("letters, digits and dots") or no such icon is bundled.
    static QString iconPath(const QString &symbolName);
    static QImage render(const QString &symbolName, const QColor &color, const QSize &size);
};
