// What may follow a reply: the designer/critic pass, a skill's run and image generation.

#include "ChatViewModel.h"

#include "Chat/HTMLCodeExtractor.h"
#include "ImageStudio/ImageGenService.h"
#include "Platform/Graphemes.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

// The passes that follow a reply: critic loop, skill files, images. They land
// in any order, so each one re-reads the reply's current copy when it lands
// and changes only its own fields; a reply that has gone is left alone.

namespace {

const QString designerID = QStringLiteral("designer");
const QString pptxSkill = QStringLiteral("pptx");

bool containsAny(const QString &text, const QStringList &needles)
{
    return std::any_of(needles.cbegin(), needles.cend(), [&](const QString &n) { return text.contains(n); });
}

QString deckSlug(const QString &topic)
{
    static const QRegularExpression outsideSlug(QStringLiteral("[^a-z0-9]+"));
    QString slug = topic.toLower().replace(outsideSlug, QStringLiteral("-"));
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("deck") : slug;
}

// Built as JSON rather than by joining texts, so a topic holding a backslash,
// tab or line break still gives the skill script a valid object.
QString deckArguments(const QString &topic)
{
    const QJsonObject object{{QStringLiteral("topic"), QString(topic).replace(u'"', u'\'')},
                             {QStringLiteral("topic_slug"), deckSlug(topic)}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// ---- Quality loop -----------------------------------------------------------

void ChatViewModel::runQualityLoopIfApplicable(const Message &originalMessage, const QString &userPrompt,
                                               const QString &replyBody)
{
    if (!m_autoCriticEnabled || !m_designLoop || !m_designLoop->canRun() || m_targetAgent != designerID)
        return;
    const std::optional<QString> html = HTMLCodeExtractor::firstHTMLBlock(replyBody);
    if (!html)
        return;
    qualityLoopPass(originalMessage.id(), userPrompt, *html, replyBody);
}

QCoro::Task<> ChatViewModel::qualityLoopPass(QUuid replyID, QString brief, QString html, QString replyBody)
{
    QPointer<ChatViewModel> self(this);
    QPointer<QualityLoop> loop = m_designLoop;
    if (!loop)
        co_return;
    setMultiModelStatus(QStringLiteral("Critic auditing…"));
    auto run = loop->reviseDesign(brief, html);
    const QualityLoop::Outcome result = co_await run;
    if (!self)
        co_return;
    setMultiModelStatus(std::nullopt);
    if (result.iterations < 2)
        co_return;
    const std::optional<Message> current = message(replyID);
    if (!current)
        co_return;
    const QualityLoopBadge badge{result.iterations, result.iterations - 1, result.elapsedSeconds,
                                 result.stoppedReason};
    replaceMessage(current->withQualityLoop(badge, spliceHTMLArtifact(replyBody, result.finalHTML)));
}

// ---- Skill files ------------------------------------------------------------

void ChatViewModel::runSkillInvokerIfApplicable(const Message &originalMessage, const QString &userPrompt,
                                                const QString &replyBody)
{
    if (!m_skillInvoker)
        return;
    QList<SkillInvokerService::SkillBlock> blocks = SkillInvokerService::parseSkillBlocks(replyBody);
    QString castAgent = m_targetAgent;
    if (blocks.isEmpty()) {
        const std::optional<QString> topic = detectDeckIntent(userPrompt);
        if (!topic)
            return;
        blocks = {{pptxSkill, deckArguments(*topic)}};
        castAgent = designerID;
    }
    skillPass(originalMessage.id(), blocks, castAgent);
}

QCoro::Task<> ChatViewModel::skillPass(QUuid replyID, QList<SkillInvokerService::SkillBlock> blocks,
                                       QString castAgent)
{
    QPointer<ChatViewModel> self(this);
    QList<SkillArtifact> produced;
    // The stop control ends the running skill and the ones still to come.
    const int stopsBefore = m_skillStops;
    if (++m_skillPasses == 1)
        emit isRunningSkillChanged();
    for (const SkillInvokerService::SkillBlock &block : blocks) {
        QPointer<SkillInvokerService> invoker = self ? self->m_skillInvoker : nullptr;
        if (!invoker || self->m_skillStops != stopsBefore)
            break;
        // The deck skill is the designer's, whoever wrote the block.
        const QString cast = block.name == pptxSkill ? designerID : castAgent;
        auto run = invoker->invoke(cast, block.name, block.args);
        if (const std::optional<SkillArtifact> artifact = co_await run)
            produced << *artifact;
        else if (self && invoker)
            self->appendSkillFailure(invoker->statusLine());
    }
    if (!self)
        co_return;
    if (--m_skillPasses == 0)
        emit isRunningSkillChanged();
    if (produced.isEmpty())
        co_return;
    if (const std::optional<Message> current = message(replyID))
        replaceMessage(current->withSkillArtifacts(produced));
}

void ChatViewModel::stopSkills()
{
    if (m_skillPasses == 0)
        return;
    ++m_skillStops;
    if (m_skillInvoker)
        m_skillInvoker->stop();
}

// A failed run says why where the user looks: one line in the conversation,
// marked as an error, so it is neither spoken nor read for tool calls.
void ChatViewModel::appendSkillFailure(const QString &reason)
{
    if (!reason.isEmpty())
        appendAndPersist(makeMessage(QStringLiteral("system"), ChatColors::orange(), reason, true));
}

std::optional<QString> ChatViewModel::detectDeckIntent(const QString &prompt)
{
    static const QStringList deckWords{
        QStringLiteral("deck"),       QStringLiteral("presentation"), QStringLiteral("slides"),
        QStringLiteral("slide deck"), QStringLiteral("powerpoint"),   QStringLiteral("pptx"),
        QStringLiteral("slideshow"),  QStringLiteral("pitch deck")};
    static const QStringList deckVerbs{
        QStringLiteral("make"),    QStringLiteral("create"),  QStringLiteral("build"),  QStringLiteral("generate"),
        QStringLiteral("design"),  QStringLiteral("put together"), QStringLiteral("draft"), QStringLiteral("prepare"),
        QStringLiteral("need a"),  QStringLiteral("want a"),  QStringLiteral("give me")};
    static const QRegularExpression topicLead(QStringLiteral("(?i)\\b(on|about|for|covering|regarding)\\b\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);

    const QString lower = prompt.toLower();
    if (!containsAny(lower, deckWords) || !containsAny(lower, deckVerbs))
        return std::nullopt;
    if (const QRegularExpressionMatch match = topicLead.match(prompt); match.hasMatch()) {
        const QString topic = prompt.mid(match.capturedEnd()).trimmed();
        if (Graphemes::count(topic) > 2)
            return topic;
    }
    return prompt.trimmed();
}

// ---- Images -----------------------------------------------------------------

void ChatViewModel::runImageGenIfApplicable(const Message &originalMessage, const QString &userPrompt,
                                            const QString &replyBody)
{
    // An agent's own directive wins over what the user asked for.
    std::optional<QString> imagePrompt = ImageGenService::extractImageDirective(replyBody).prompt;
    if (!imagePrompt)
        imagePrompt = ImageGenService::detectImageIntent(userPrompt);
    if (imagePrompt)
        imagePass(originalMessage.id(), *imagePrompt);
}

QCoro::Task<> ChatViewModel::imagePass(QUuid replyID, QString imagePrompt)
{
    QPointer<ChatViewModel> self(this);
    auto generation = ImageGenService::generate(imagePrompt);
    const std::optional<QString> path = co_await generation;
    if (!self || !path)
        co_return;
    const SkillArtifact artifact{QUuid::createUuid(), QStringLiteral("image"), *path, QFileInfo(*path).fileName(),
                                 now()};
    if (const std::optional<Message> current = message(replyID))
        replaceMessage(current->withSkillArtifacts({artifact}));
}
