#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

// A message a design page posts to the studio. The page is an agent's reply
// run with scripts on, so every field is untrusted: only the five types,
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

// Where the page's root box lies in the view, in CSS pixels; comment
// positions are fractions of it.
struct PageBox
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

using Message = std::variant<CommentDrop, TextEdit, ColorRequest, LayerInspect, PageBox>;

inline const QString defaultColorProperty = QStringLiteral("color");
inline const QString defaultColor = QStringLiteral("rgba(255,255,255,1)");

std::optional<Message> parse(const QJsonValue &body);

} // namespace DesignPageMessage
