#pragma once

#include "Core/LLM.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// The texts and looks of the chat header's two model badges, apart from any
// view: the quality badge (which model answered the last turn, and why) and
// the routing badge (where the selected model runs).
namespace ModelBadges {

// The vault agent, whose badge names the machine its retrieval runs on.
inline const QString vaultAgentID = QStringLiteral("de-vev");

inline const QString pinHelp = QStringLiteral("When pinned, quality auto-routing is disabled.");
inline const QString criticHelp = QStringLiteral("Designer's artifacts iterate through DesignCritic before display.");
inline const QString shieldHelp =
    QStringLiteral("Auto-critic enabled — Designer's artifacts iterate before display.");

// A model name as the quality badge shows it: a few known families by their
// exact (case-sensitive) prefix, else the first non-empty piece before a
// ":" (empty when there is none), else the name itself. ("short" is taken
// by the language.)
QString shortName(const QString &name);

// The look of one reason of the quality badge; any text but "manual",
// "quality" and "specialist" is the automatic pick.
struct ReasonStyle
{
    QString symbol;
    QColor color;
    QString prefix;
};
ReasonStyle reasonStyle(const QString &reason);

QString pinMenuTitle(bool pinned);
QString criticMenuTitle(bool autoCriticOn);

class QualityBadge
{
    Q_GADGET
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(bool showsShield MEMBER showsShield CONSTANT)
    Q_PROPERTY(QString pinMenuTitle MEMBER pinMenuTitle CONSTANT)
    Q_PROPERTY(QString criticMenuTitle MEMBER criticMenuTitle CONSTANT)
public:
    QString symbol;
    QColor color;
    QString text;
    bool showsShield = false;
    QString pinMenuTitle;
    QString criticMenuTitle;
    friend bool operator==(const QualityBadge &, const QualityBadge &) = default;
};

// None until the engine has recorded both the model and the reason.
std::optional<QualityBadge> qualityBadge(const std::optional<QString> &modelName,
                                         const std::optional<QString> &reason, bool pinManualOnly,
                                         bool autoCriticEnabled);

class RoutingBadge
{
    Q_GADGET
    Q_PROPERTY(QString variant MEMBER variant CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QColor symbolColor MEMBER symbolColor CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(bool semibold MEMBER semibold CONSTANT)
    Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)
public:
    // "vault", "direct" or "cluster".
    QString variant;
    QString symbol;
    QColor symbolColor;
    QColor outline;
    QString text;
    bool semibold = false;
    QString tooltip;
    friend bool operator==(const RoutingBadge &, const RoutingBadge &) = default;
};

// The model the selection names: its first id in sorted order (a set's
// order changes between runs; the progress row's caller label takes the
// same one). None without a selection or when that id is not in `llms`.
std::optional<LLM> selectedModel(const QStringList &selectedLLMIDs, const QList<LLM> &llms);

std::optional<RoutingBadge> routingBadge(const QStringList &selectedLLMIDs, const QList<LLM> &llms,
                                         const QString &targetAgent);

} // namespace ModelBadges

Q_DECLARE_METATYPE(ModelBadges::QualityBadge)
Q_DECLARE_METATYPE(ModelBadges::RoutingBadge)
