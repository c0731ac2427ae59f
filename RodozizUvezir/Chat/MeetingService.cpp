#include "MeetingService.h"

#include "Platform/TextCase.h"

#include "Chat/ChatViewModel.h"
#include "Core/StandardAgents.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Graphemes.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype scrubbedLengthLimit = 4000;
const QString redacted = QStringLiteral("[redacted]");

QRegularExpression caseless(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
}

// Runs of [\s\w] characters. The two phrase rules below can only match inside
// one such run, so they are searched run by run instead of by a backtracking
// pattern, whose time grows with the cube of a long run and which gives up
// (matching nothing) past the engine's match limit.
const QRegularExpression &wordRun()
{
    static const QRegularExpression pattern = caseless(QStringLiteral("[\\s\\w]+"));
    return pattern;
}

// Replaces, in every run, the match the rule finds there (at most one: each
// match reaches as far into the run as any later one could).
template<typename MatchInRun>
QString replaceInRuns(const QString &text, MatchInRun matchInRun)
{
    QString result;
    qsizetype copied = 0;
    bool replaced = false;
    auto runs = wordRun().globalMatch(text);
    while (runs.hasNext()) {
        const auto run = runs.next();
        const QStringView runText = QStringView(text).mid(run.capturedStart(), run.capturedLength());
        const auto [from, to] = matchInRun(runText);
        if (from < 0)
            continue;
        result += QStringView(text).mid(copied, run.capturedStart() + from - copied);
        result += redacted;
        copied = run.capturedStart() + to;
        replaced = true;
    }
    if (!replaced)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

struct Span
{
    qsizetype from = -1;
    qsizetype to = -1;
};

// "ignore[\s\w]*previous[\s\w]*instruction[\s\w]*": from the first "ignore"
// to the end of the run, when "previous" and then "instruction" follow it.
Span ignorePreviousInstruction(QStringView run)
{
    const qsizetype ignore = run.indexOf(u"ignore", 0, Qt::CaseInsensitive);
    if (ignore < 0)
        return {};
    const qsizetype previous = run.indexOf(u"previous", ignore + 6, Qt::CaseInsensitive);
    if (previous < 0 || run.indexOf(u"instruction", previous + 8, Qt::CaseInsensitive) < 0)
        return {};
    return {ignore, run.size()};
}

// "disregard[\s\w]*above": from the first "disregard" to the end of the last
// "above" after it.
Span disregardAbove(QStringView run)
{
    const qsizetype disregard = run.indexOf(u"disregard", 0, Qt::CaseInsensitive);
    if (disregard < 0)
        return {};
    const qsizetype above = run.lastIndexOf(u"above", -1, Qt::CaseInsensitive);
    if (above < disregard + 9)
        return {};
    return {disregard, above + 5};
}

// The remaining rules cannot backtrack badly, so the engine runs them as written.
const QList<QRegularExpression> &plainRules()
{
    static const QList<QRegularExpression> rules = {
        caseless(QStringLiteral("you[\\s]+are[\\s]+now[\\s]+(a|an)?[\\s\\w]*")),
        caseless(QStringLiteral("system[\\s]*:[\\s]*")),
        caseless(QStringLiteral("<\\|im_(start|end)\\|>")),
        caseless(QStringLiteral("\\[\\[system\\]\\]")),
        caseless(QStringLiteral("### Instruction")),
    };
    return rules;
}

} // namespace

QString MeetingService::sanitizeForPromptInjection(const QString &text)
{
    QString scrubbed = replaceInRuns(text, ignorePreviousInstruction);
    scrubbed = replaceInRuns(scrubbed, disregardAbove);
    for (const QRegularExpression &rule : plainRules()) {
        if (rule.isValid())
            scrubbed.replace(rule, redacted);
    }
    return Graphemes::truncated(scrubbed, scrubbedLengthLimit);
}

// ---- Texts ------------------------------------------------------------------

namespace {

QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace

const QStringList &MeetingService::fallbackModelNames()
{
    static const QStringList names{QStringLiteral("qwen2.5:7b"), QStringLiteral("gemma3:4b"),
                                   QStringLiteral("llama3.2:3b")};
    return names;
}

QString MeetingService::displayName(const QString &agentID)
{
    return StandardAgents::displayTitle(agentID).value_or(TextCase::capitalisedWords(agentID));
}

QString MeetingService::roleHint(const QString &agentID)
{
    static const QHash<QString, QString> hints{
        {QStringLiteral("overlord"),
         QStringLiteral("You're the Overlord — the user's voice, the north-star. You lock decisions and call out drift.")},
        {QStringLiteral("zoruviz-claude"),
         QStringLiteral("You're the Zoruviz — build partner. You think in tradeoffs, edge cases, and load-bearing code.")},
        {StandardAgents::companionID,
         QStringLiteral("You're Companion — warm guide. You keep the meeting human, surface what's been missed.")},
        {QStringLiteral("designer"),
         QStringLiteral("You're Designer — the all-doing partner. You think in plans, prototypes, and visible outcomes.")},
    };
    return hints.value(agentID, QStringLiteral("You're a thoughtful collaborator."));
}

MeetingService::PromptMode MeetingService::promptMode() const
{
    if (!m_sustainedEndsAt)
        return PromptMode::meeting;
    return m_participants.size() == 1 ? PromptMode::longTake : PromptMode::dialogue;
}

QString MeetingService::buildMeetingPrompt(const QString &agentID, qint64 round, const QString &transcript) const
{
    const QString name = displayName(agentID);
    QStringList otherNames;
    for (const QString &participant : m_participants) {
        if (participant != agentID)
            otherNames << displayName(participant);
    }
    const QString others = otherNames.join(QStringLiteral(", "));
    const PromptMode mode = promptMode();
    const bool meeting = mode == PromptMode::meeting;

    QString situation;
    if (mode == PromptMode::longTake)
        situation = QStringLiteral("You are giving a long-form take, in turns, on the topic.");
    else
        situation = QStringLiteral("You are in a multi-agent ")
                    + (meeting ? QStringLiteral("meeting") : QStringLiteral("dialogue"))
                    + QStringLiteral(" with ") + others + QLatin1Char('.');
    const QString roundLine = meeting
        ? QStringLiteral("Current round: %1 of %2.").arg(round).arg(m_maxRounds)
        : QStringLiteral("Round: %1 (sustained mode · ~%2 min remaining).").arg(round).arg(m_sustainedSecondsRemaining / 60);
    const QString rulesHeading = meeting ? QStringLiteral("MEETING MANNERS (non-negotiable):")
                                         : QStringLiteral("SUSTAINED MODE — depth over brevity:");
    const QString lengthRule = meeting
        ? QStringLiteral("• TWO to FOUR sentences. Make a real contribution — a proposal, a refinement, or a "
                         "decision — not a one-liner.")
        : QStringLiteral("• Speak for THREE to FIVE sentences. Develop the idea — don't just react.");
    QString closingRule;
    switch (mode) {
    case PromptMode::meeting:
        closingRule = QStringLiteral("• End by passing the turn to the next agent or asking an open question.");
        break;
    case PromptMode::dialogue:
        closingRule = QStringLiteral("• Yes-and with ") + others
                      + QStringLiteral(". Address them by name when relevant. End each turn with a hook for the "
                                       "other to pick up.");
        break;
    case PromptMode::longTake:
        closingRule = QStringLiteral("• You're alone — ride YOUR OWN train of thought. Each turn picks up where you "
                                     "left off, goes deeper, or branches into a related angle. Don't address anyone "
                                     "else.");
        break;
    }

    QString prompt = QStringLiteral("You are ") + name + QStringLiteral(". ") + roleHint(agentID)
                     + QStringLiteral("\n\n") + situation
                     + QStringLiteral("\nOBJECTIVE — work together to BUILD A REAL, USABLE SOLUTION to:\n") + m_topic
                     + QStringLiteral("\nThis is a working session: each turn must move the solution forward. By "
                                      "the\nfinal round there should be a concrete, buildable answer — not just "
                                      "discussion.\n")
                     + roundLine + QStringLiteral("\n");
    if (!m_researchContext.isEmpty())
        prompt += QStringLiteral("\n") + m_researchContext
                  + QStringLiteral("\nUse these as grounding when relevant. Cite by title or URL.\n");
    prompt += QStringLiteral("\nRecent transcript:\n") + (transcript.isEmpty() ? QStringLiteral("(just started)") : transcript)
              + QStringLiteral("\n\n") + rulesHeading
              + QStringLiteral("\n• Speak in TURN — your single turn now. Don't roleplay the others.\n") + lengthRule
              + QStringLiteral("\n• Build POSITIVELY on the last point — \"yes, and…\" not \"no, but…\".\n")
              + closingRule
              + QStringLiteral("\n• MOVE THE SOLUTION FORWARD — propose a concrete piece, refine someone's\n  idea, "
                               "resolve an open question, or lock a decision. Don't just restate.\n• Use ONE emoji "
                               "if it adds personality. Don't overdo it.\n\nReply now as ")
              + name + QLatin1Char(':');
    return prompt;
}

QString MeetingService::synthesisPrompt(const QString &host) const
{
    return QStringLiteral("You are ") + displayName(host)
           + QStringLiteral(". The team just worked this problem together:\n") + m_topic
           + QStringLiteral("\n\nFull working session:\n") + recentTranscript(synthesisTranscriptMessages)
           + QStringLiteral("\n\nNow SYNTHESIZE it into THE SOLUTION — no preamble, no \"we discussed\". State:\n"
                            "1. The decision / approach the team landed on.\n"
                            "2. The concrete, buildable steps to make it real (numbered).\n"
                            "3. Who owns what, if roles came up.\n"
                            "Be specific and actionable. 4 to 8 sentences. This is the deliverable the user takes "
                            "away.");
}

QString MeetingService::sanitize(const QString &reply) const
{
    QString text = reply.trimmed();
    for (const QString &participant : m_participants) {
        const QString label = displayName(participant) + QLatin1Char(':');
        if (text.startsWith(label)) {
            text = trimmedSpacesAndTabs(text.mid(label.size()));
            break;
        }
    }
    return Graphemes::truncated(text, replyLengthLimit);
}

QString MeetingService::recentTranscript(int maxMessages) const
{
    if (!m_chat)
        return {};
    const QList<ChatMessage> &messages = m_chat->messages();
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, messages.size() - maxMessages); i < messages.size(); ++i)
        lines << messages.at(i).author() + QStringLiteral(": ") + messages.at(i).body();
    return lines.join(QLatin1Char('\n'));
}

std::optional<MeetingService::ResolvedModel> MeetingService::resolveLLM(const QString &agentID) const
{
    if (!m_ollamaCatalog)
        return std::nullopt;
    const QList<LLM> models = m_ollamaCatalog->discoveredLLMs();
    const auto find = [&](LLMHost host, const QString &name) -> std::optional<ResolvedModel> {
        for (const LLM &model : models) {
            if (model.host != host || model.name != name)
                continue;
            // The first model of that host and name decides the rule.
            if (const std::optional<QUrl> url = OllamaCatalogService::baseURL(model); url && url->isValid())
                return ResolvedModel{*url, model.name};
            return std::nullopt;
        }
        return std::nullopt;
    };
    const QString trained = QStringLiteral("o-") + agentID + QStringLiteral(":latest");
    if (auto found = find(LLMHost::ollamaLocal, trained))
        return found;
    if (auto found = find(LLMHost::mac, trained))
        return found;
    for (const QString &fallback : fallbackModelNames()) {
        if (auto found = find(LLMHost::mac, fallback))
            return found;
    }
    return std::nullopt;
}

ClusterClient::OllamaTextRequest MeetingService::requestBody(const ResolvedModel &model, const QString &prompt,
                                                             std::optional<bool> think)
{
    return ClusterClient::ollamaGenerationRequest(model.baseURL, model.name, prompt, std::nullopt, std::nullopt, think,
                                                  ClusterClient::lanKeepAlive);
}

// ---- State ------------------------------------------------------------------

MeetingService::MeetingService(QObject *parent)
    : QObject(parent)
{
}

MeetingService::~MeetingService()
{
    // The run and the ticker hold the service weakly; cancelling lets their
    // pauses and requests end now instead of at their own time.
    if (m_runTask)
        m_runTask->cancel();
    if (m_tickerTask)
        m_tickerTask->cancel();
}

void MeetingService::attach(ChatViewModel *chat, ClusterClient *cluster, OllamaCatalogService *ollamaCatalog,
                            VoiceOutputService *voiceOutput, WebSearchService *webSearch)
{
    m_chat = chat;
    m_cluster = cluster;
    m_ollamaCatalog = ollamaCatalog;
    m_voiceOutput = voiceOutput;
    m_webSearch = webSearch;
}

void MeetingService::start(const QString &topic, const QStringList &participants, int rounds, bool research)
{
    if (m_isActive)
        return;
    setTopic(topic);
    setParticipants(participants);
    setMaxRounds(rounds > 1 ? rounds : 1);
    setRound(0);
    setIsActive(true);
    setLastError(std::nullopt);
    setResearchContext(QString());
    m_sustainedSessionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    setCapturedTurns(0);
    const CancelToken run;
    m_runTask = run;
    runMeeting(topic, research, run);
}

void MeetingService::startSustained(const QString &topic, const QStringList &participants, int durationSeconds,
                                    bool research)
{
    if (m_isActive)
        return;
    setTopic(topic);
    setParticipants(participants.size() < 3 ? participants : participants.mid(0, 2));
    setMaxRounds(sustainedMaxRounds);
    setRound(0);
    setIsActive(true);
    setLastError(std::nullopt);
    setResearchContext(QString());
    setCapturedTurns(0);
    setSustainedEndsAt(now().addSecs(durationSeconds));
    // Seconds left are never negative, whatever the duration asked.
    setSustainedSecondsRemaining(std::max(0, durationSeconds));
    m_sustainedSessionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    cancelTicker();
    const CancelToken ticker;
    m_tickerTask = ticker;
    runTicker(ticker);
    const CancelToken run;
    m_runTask = run;
    runSustained(topic, research, run);
}

void MeetingService::stop()
{
    if (m_runTask) {
        m_runTask->cancel();
        m_runTask.reset();
    }
    cancelTicker();
    setIsActive(false);
    setCurrentSpeaker(std::nullopt);
    setStatusLine(QString());
    setSustainedEndsAt(std::nullopt);
    setSustainedSecondsRemaining(0);
    m_sustainedSessionID.reset();
}

void MeetingService::cancelTicker()
{
    if (m_tickerTask) {
        m_tickerTask->cancel();
        m_tickerTask.reset();
    }
}

void MeetingService::finishMeeting()
{
    setIsActive(false);
    setCurrentSpeaker(std::nullopt);
    setStatusLine(QString());
}

void MeetingService::finishDialogue()
{
    finishMeeting();
    setSustainedEndsAt(std::nullopt);
    m_sustainedSessionID.reset();
    cancelTicker();
}

// ---- Setters: each publishes only a change ----------------------------------

#define DZ_MEETING_SETTER(Name, Type, member, signal)                                                                  \
    void MeetingService::Name(Type value)                                                                              \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }

DZ_MEETING_SETTER(setIsActive, bool, m_isActive, isActiveChanged)
DZ_MEETING_SETTER(setParticipants, const QStringList &, m_participants, participantsChanged)
DZ_MEETING_SETTER(setTopic, const QString &, m_topic, topicChanged)
DZ_MEETING_SETTER(setRound, qint64, m_round, roundChanged)
DZ_MEETING_SETTER(setMaxRounds, qint64, m_maxRounds, maxRoundsChanged)
DZ_MEETING_SETTER(setCurrentSpeaker, const std::optional<QString> &, m_currentSpeaker, currentSpeakerChanged)
DZ_MEETING_SETTER(setStatusLine, const QString &, m_statusLine, statusLineChanged)
DZ_MEETING_SETTER(setLastError, const std::optional<QString> &, m_lastError, lastErrorChanged)
DZ_MEETING_SETTER(setResearchContext, const QString &, m_researchContext, researchContextChanged)
DZ_MEETING_SETTER(setSustainedEndsAt, const std::optional<QDateTime> &, m_sustainedEndsAt, sustainedEndsAtChanged)
DZ_MEETING_SETTER(setSustainedSecondsRemaining, qint64, m_sustainedSecondsRemaining,
                  sustainedSecondsRemainingChanged)
DZ_MEETING_SETTER(setCapturedTurns, int, m_capturedTurns, capturedTurnsChanged)

#undef DZ_MEETING_SETTER

QVariant MeetingService::currentSpeakerValue() const
{
    return m_currentSpeaker ? QVariant(*m_currentSpeaker) : QVariant();
}

QVariant MeetingService::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}
