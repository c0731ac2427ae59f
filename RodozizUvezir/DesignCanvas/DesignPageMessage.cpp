#include "DesignPageMessage.h"

#include <QJsonObject>

namespace DesignPageMessage {

namespace {

QString text(const QJsonObject &body, const char *key, const QString &fallback = {})
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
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
    return std::nullopt;
}

} // namespace DesignPageMessage
