#pragma once

#include "Core/Colours.h"
#include "DesignProjects/CriticIssue.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// What the critic badge shows, decided in one place: the views only bind it.
class CriticBadgeState
{
    Q_GADGET
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString colourRole MEMBER colourRole)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool reviewing MEMBER reviewing)
    Q_PROPERTY(QString help MEMBER help)
public:
    QString icon;
    // A name of CriticPalette's table.
    QString colourRole;
    // "reviewing…" while an audit runs.
    QString text;
    // The spinner stands in for the icon, and the text is drawn subdued; the
    // outline keeps the colour of the result shown before.
    bool reviewing = false;
    // The badge's hover help: what a click opens, and why the last review
    // failed when it did.
    QString help;

    // A failed audit (`failure` set) outranks the results it left in place:
    // they belong to an earlier design, not the one on the canvas.
    static CriticBadgeState of(const QList<CriticIssue> &issues, const QString &lastAnalyzedHTML, bool isAnalyzing,
                               const std::optional<QString> &failure = std::nullopt);

    friend bool operator==(const CriticBadgeState &, const CriticBadgeState &) = default;
};

namespace CriticPresentation {

inline const QString reviewingText = QStringLiteral("reviewing…");
inline const QString failedText = QStringLiteral("review failed");
inline const QString badgeHelp = QStringLiteral("Click for Reviewer's critique");

// "1 issue", "0 issues", "7 issues".
QString countText(qsizetype count);
QString severityIcon(CriticIssue::Severity severity);
QString severityColourRole(CriticIssue::Severity severity);
// One drawer row: id, selector, severity, category (in capitals), message,
// suggestion, icon and colourRole.
QVariantMap row(const CriticIssue &issue);

} // namespace CriticPresentation

// The one table from the reviewer's colour names to the studio's palette.
class CriticPalette : public QObject
{
    Q_OBJECT
    // The drawer's fixed tints: its header seal, its clean seal, and selectors.
    Q_PROPERTY(QString headerRole MEMBER headerRole CONSTANT)
    Q_PROPERTY(QString cleanRole MEMBER cleanRole CONSTANT)
    Q_PROPERTY(QString selectorRole MEMBER selectorRole CONSTANT)
public:
    using QObject::QObject;

    // secondary, tertiary, green, red, orange, blue or cyan in `group`; the
    // primary text colour for any other name.
    static QColor colour(const QString &role, const ColourGroup &group);
    Q_INVOKABLE QColor colourIn(const QString &role, ColourGroup *group) const;

    const QString headerRole = QStringLiteral("orange");
    const QString cleanRole = QStringLiteral("green");
    const QString selectorRole = QStringLiteral("cyan");
};

Q_DECLARE_METATYPE(CriticBadgeState)
