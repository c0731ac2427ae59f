/*
 * Turns one JSON value a design page posted into a typed message, or into nothing. parse requires
 * an object with a string type and reads the shared selector and breadcrumb once. It then picks a
 * struct by that type. Text fields that are missing or not strings fall back to empty, or to the
 * colour defaults. A page box goes through a stricter helper that needs four finite numbers and a
 * positive size, and any other shape or type yields nullopt.
 */
#include "DesignPageMessage.h"

#include <QJsonObject>

#include <cmath>

namespace DesignPageMessage {

namespace {

// A value of any other JSON type reads as the fallback, so {"before": 3} gives an empty text.
QString text(const QJsonObject &body, const char *key, const QString &fallback = {})
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// Finite numbers only, and a box with an area: anything else places no marker.
std::optional<Message> pageBox(const QJsonObject &body)
{
    double values[4];
    const char *keys[] = {"left", "top", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue value = body.value(QLatin1String(keys[i]));
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return std::nullopt;
        values[i] = value.toDouble();
    }
    // Only the size must be positive, so {left -5, top 0, width 0, height 10} gives no box, while
    // a negative left with a positive size is kept.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return PageBox{values[0], values[1], values[2], values[3]};
}

} // namespace

std::optional<Message> parse(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject object = body.toObject();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    const QString kind = type.toString();
    const QString selector = text(object, "selector");
    const QString breadcrumb = text(object, "breadcrumb");

    if (kind == QLatin1String("comment-drop")) {
        const QJsonValue x = object.value(QLatin1String("x"));
        const QJsonValue y = object.value(QLatin1String("y"));
        if (!x.isDouble() || !y.isDouble())
            return std::nullopt;
        // The label prefers the breadcrumb, so {selector "#a", breadcrumb ""} labels the drop
        // "#a".
        return CommentDrop{x.toDouble(), y.toDouble(), breadcrumb.isEmpty() ? selector : breadcrumb};
    }
    if (kind == QLatin1String("text-edit"))
        return TextEdit{selector, breadcrumb, text(object, "before"), text(object, "after")};
    if (kind == QLatin1String("color-request")) {
        return ColorRequest{selector, breadcrumb, text(object, "prop", defaultColorProperty),
                            text(object, "currentRGBA", defaultColor)};
    }
    if (kind == QLatin1String("layer-inspect"))
        return LayerInspect{selector, breadcrumb};
    if (kind == QLatin1String("page-box"))
        return pageBox(object);
    return std::nullopt;
}

} // namespace DesignPageMessage
