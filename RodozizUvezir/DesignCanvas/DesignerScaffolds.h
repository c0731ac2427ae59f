#pragma once

#include <QList>
#include <QString>

#include <optional>

// The designer's three starters and the clean pages they drop on the canvas,
// filled from fixed templates (no model is asked), themed on the user's topic.
namespace DesignerScaffolds {

enum class Kind { website, presentation, landing };

QList<Kind> allKinds();
// "website", "presentation", "landing": how views name a starter.
QString rawValue(Kind kind);
std::optional<Kind> kindFromRawValue(const QString &raw);
QString title(Kind kind);
QString symbol(Kind kind);
QString defaultTheme(Kind kind);
// Both carry the theme as typed, unescaped.
QString chatLabel(Kind kind, const QString &theme);
QString meditationTopic(Kind kind, const QString &theme);

// The topic trimmed of white space and line breaks, else the kind's default.
QString themeFor(Kind kind, const QString &topic);

// "&", then "<", then ">"; quotes pass through.
QString escaped(const QString &text);
// The theme's first user-perceived character, upper-cased (which may give
// more than one letter), escaped.
QString brandMark(const QString &theme);

QString scaffoldWebsite(const QString &theme);
QString scaffoldPresentation(const QString &theme);
QString scaffoldLanding(const QString &theme);
QString scaffold(Kind kind, const QString &theme);

} // namespace DesignerScaffolds
