#pragma once

#include <QString>

#include <optional>

// The page the design plane shows for an artifact: a fragment gets a whole
// page around it, a complete document gets the plane's base styles once. The
// base styles are the design tokens (the bundle's "DesignSystem/base.css",
// else a built-in token block) followed by the canvas tools' rules.
namespace DesignPlanePage {

inline constexpr char styleBlockId[] = "__dazeror_design_plane_base";

QString wrapHTML(const QString &artifact);
QString injectDazerorStyles(const QString &html);
// Built on first use, reading the bundle at most once, and kept for the process.
QString designPlaneBaseCSS();

// The parts, for the plane's own use and for tests.
// The bundle's "DesignSystem/base.css" as text; nothing when it is missing or unreadable.
std::optional<QString> bundledTokenSheet();
QString fallbackTokenBlock();
QString toolRules();

} // namespace DesignPlanePage
