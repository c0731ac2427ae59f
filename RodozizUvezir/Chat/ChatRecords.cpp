/*
 * Implements the chat value records. A ChatMessage's prose and fenced-block count are never passed
 * in: the constructor works them out from the body through MessageContentSplitter. The with…
 * copies call that same constructor again, so the derived fields always match the body. Each qHash
 * covers the fields that the defaulted operator== compares, so equal records hash alike.
 */
#include "ChatRecords.h"

#include "MessageContentSplitter.h"

#include <QHash>

QVariantMap QualityLoopBadge::toVariantMap() const
{
    return {{QStringLiteral("iterations"), iterations},
            {QStringLiteral("issuesResolved"), issuesResolved},
            {QStringLiteral("elapsedSeconds"), elapsedSeconds},
            {QStringLiteral("stoppedReason"), stoppedReason}};
}

size_t qHash(const QualityLoopBadge &badge, size_t seed) noexcept
{
    // Only a value equal to 0 is replaced here, so 0.0 and -0.0 both reach the hash as +0.0. Any
    // other value, NaN included, passes through unchanged.
    const double elapsed = badge.elapsedSeconds == 0 ? 0.0 : badge.elapsedSeconds;
    return qHashMulti(seed, badge.iterations, badge.issuesResolved, elapsed, badge.stoppedReason);
}

ChatMessage::ChatMessage(QString author, QColor accent, QString body, bool isError, QDateTime timestamp,
                         std::optional<QString> multiModelBreakdown, QUuid id,
                         std::optional<QualityLoopBadge> qualityLoop, QList<SkillArtifact> skillArtifacts)
    : m_id(id)
    , m_author(std::move(author))
    , m_accent(accent)
    , m_body(std::move(body))
    , m_isError(isError)
    , m_timestamp(std::move(timestamp))
    , m_multiModelBreakdown(std::move(multiModelBreakdown))
    , m_qualityLoop(std::move(qualityLoop))
    , m_skillArtifacts(std::move(skillArtifacts))
{
    // This runs after m_body is initialised, so the split sees the stored body. The with… copies
    // also pass through here, which is why their prose and artifact count are fresh.
    MessageContentSplitter::Parts parts = MessageContentSplitter::split(m_body);
    m_prose = std::move(parts.prose);
    m_artifactCount = parts.artifactCount;
}

ChatMessage ChatMessage::withQualityLoop(const QualityLoopBadge &badge, const std::optional<QString> &body) const
{
    // The body, when given, replaces the old one, and prose and artifact count are derived from it
    // again. m_id is passed on, so replaceMessage can find the original row by it.
    return ChatMessage(m_author, m_accent, body.value_or(m_body), m_isError, m_timestamp, m_multiModelBreakdown,
                       m_id, badge, m_skillArtifacts);
}

ChatMessage ChatMessage::withSkillArtifacts(const QList<SkillArtifact> &artifacts) const
{
    // The old artifacts are not deduplicated: existing [a] plus [a] gives [a, a].
    return ChatMessage(m_author, m_accent, m_body, m_isError, m_timestamp, m_multiModelBreakdown, m_id,
                       m_qualityLoop, m_skillArtifacts + artifacts);
}

size_t qHash(const ChatMessage &message, size_t seed) noexcept
{
    seed = qHashMulti(seed, message.id(), message.author(), message.body(), message.prose(),
                      message.artifactCount(), message.isError(), message.timestamp());
    seed = qHashColor(message.accent(), seed);
    // The has_value flag is hashed beside the text, so an absent breakdown and an empty one, which
    // compare unequal, also feed the hash differently.
    seed = qHashMulti(seed, message.multiModelBreakdown().has_value(), message.multiModelBreakdown().value_or(QString()),
                      message.qualityLoop().has_value());
    if (message.qualityLoop())
        seed = qHash(*message.qualityLoop(), seed);
    // Artifacts are hashed in list order, just as list equality is order-sensitive.
    return qHashRange(message.skillArtifacts().begin(), message.skillArtifacts().end(), seed);
}

QVariantMap StagePlayer::toVariantMap() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("role"), role}};
}

size_t qHashColor(const QColor &color, size_t seed) noexcept
{
    const QRgba64 rgba = color.rgba64();
    // The conversion to quint64 packs the four 16-bit channels into one value.
    return qHashMulti(seed, int(color.spec()), quint64(rgba));
}

namespace ChatAuthors {

bool mayHoldDesign(const ChatMessage &message)
{
    return !message.isError() && message.author() != user && message.author() != system && message.author() != tool;
}

} // namespace ChatAuthors
