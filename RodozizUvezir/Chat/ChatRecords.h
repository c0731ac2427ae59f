#pragma once

#include "Skills/SkillArtifact.h"
#include "Skills/SkillChainRunner.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

// The records the chat engine and its screens share. Values, compared and
// hashed over every field.

namespace ChatAuthors {
// The author of the user's own messages.
inline const QString user = QStringLiteral("You");
// The engine's own notices: a failed or stopped turn, a missing lane.
inline const QString system = QStringLiteral("system");
// The results of the tools agents call.
inline const QString tool = QStringLiteral("Tool");
} // namespace ChatAuthors

// What the designer/critic loop did to one reply.
struct QualityLoopBadge
{
    int iterations = 0;
    int issuesResolved = 0;
    double elapsedSeconds = 0;
    QString stoppedReason;

    QVariantMap toVariantMap() const;
    friend bool operator==(const QualityLoopBadge &, const QualityLoopBadge &) = default;
};
// -0.0 hashes like 0.0, as the two compare equal.
size_t qHash(const QualityLoopBadge &badge, size_t seed = 0) noexcept;

// One chat entry. The prose and the number of fenced blocks are always
// worked out from the body, so they cannot disagree with it; that is why the
// fields are read through accessors and changed only through the copies.
class ChatMessage
{
public:
    ChatMessage(QString author, QColor accent, QString body, bool isError = false,
                QDateTime timestamp = QDateTime::currentDateTimeUtc(),
                std::optional<QString> multiModelBreakdown = std::nullopt, QUuid id = QUuid::createUuid(),
                std::optional<QualityLoopBadge> qualityLoop = std::nullopt,
                QList<SkillArtifact> skillArtifacts = {});

    const QUuid &id() const { return m_id; }
    const QString &author() const { return m_author; }
    const QColor &accent() const { return m_accent; }
    const QString &body() const { return m_body; }
    const QString &prose() const { return m_prose; }
    int artifactCount() const { return m_artifactCount; }
    bool isError() const { return m_isError; }
    const QDateTime &timestamp() const { return m_timestamp; }
    const std::optional<QString> &multiModelBreakdown() const { return m_multiModelBreakdown; }
    const std::optional<QualityLoopBadge> &qualityLoop() const { return m_qualityLoop; }
    const QList<SkillArtifact> &skillArtifacts() const { return m_skillArtifacts; }

    // Copies with the same identity, author, accent, error flag, time stamp and
    // breakdown. The badge, and the body when one is given, replace the old.
    ChatMessage withQualityLoop(const QualityLoopBadge &badge,
                                const std::optional<QString> &body = std::nullopt) const;
    // The given artifacts follow the ones already there.
    ChatMessage withSkillArtifacts(const QList<SkillArtifact> &artifacts) const;

    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;

private:
    QUuid m_id;
    QString m_author;
    QColor m_accent;
    QString m_body;
    QString m_prose;
    int m_artifactCount = 0;
    bool m_isError = false;
    QDateTime m_timestamp;
    std::optional<QString> m_multiModelBreakdown;
    std::optional<QualityLoopBadge> m_qualityLoop;
    QList<SkillArtifact> m_skillArtifacts;
};
size_t qHash(const ChatMessage &message, size_t seed = 0) noexcept;

namespace ChatAuthors {
// Designs come from agents' replies and the studio's own design entries. The
// user's text (and the prompts the studio sends in the user's name, which
// quote fences of their own), the engine's notices, tool results and errors
// never hold the design, so a failed turn leaves the last design in place.
bool mayHoldDesign(const ChatMessage &message);
} // namespace ChatAuthors

// One agent on stage: role "speaking" or "consulting".
struct StagePlayer
{
    static inline const QString speaking = QStringLiteral("speaking");
    static inline const QString consulting = QStringLiteral("consulting");

    QString id;
    QString role;

    QVariantMap toVariantMap() const;
    friend bool operator==(const StagePlayer &, const StagePlayer &) = default;
};

// Colours hash by their spec and 16-bit components, as they compare.
size_t qHashColor(const QColor &color, size_t seed = 0) noexcept;
