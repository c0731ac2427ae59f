#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

// A message a design page posts to the studio. The page is an agent's reply
// run with scripts on, so every field is untrusted: only the four types,
// only text where text is expected, defaults for missing text, and anything
// else dropped.
namespace DesignPageMessage {

struct CommentDrop
{
    double x = 0;
    double y = 0;
    QString label; // the breadcrumb, or the selector when that is empty
};

struct TextEdit
{
    QString selector;
    QString breadcrumb;
    QString before;
    QString after;
};

struct ColorRequest
{
    QString selector;
    QString breadcrumb;
    QString prop;
    QString currentRGBA;
};

struct LayerInspect
{
    QString selector;
    QString breadcrumb;
};

using Message = std::variant<CommentDrop, TextEdit, ColorRequest, LayerInspect>;

inline const QString defaultColorProperty = QStringLiteral("color");
inline const QString defaultColor = QStringLiteral("rgba(255,255,255,1)");

std::optional<Message> parse(const QJsonValue &body);

} // namespace DesignPageMessage
