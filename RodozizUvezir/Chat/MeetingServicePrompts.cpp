// The meeting service's texts: the turn and synthesis prompts, a reply's clean-up and each agent's model.

#include "MeetingService.h"

#include "Chat/ChatViewModel.h"
#include "Core/StandardAgents.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCase.h"

namespace {

// Strips only spaces and tabs from both ends, unlike QString::trimmed, so line breaks stay: "
// \tHi\n " becomes "Hi\n".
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

// The list is built once and shared by every call. Its order is the order resolveLLM tries the
// names in.
const QStringList &MeetingService::fallbackModelNames()
{
    static const QStringList names{QStringLiteral("qwen2.5:7b"), QStringLiteral("gemma3:4b"),
                                   QStringLiteral("llama3.2:3b")};
    return names;
}

QString MeetingService::displayName(const QString &agentID)
{
    // An id with no built-in title falls back to its words capitalised by TextCase.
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
    // Any id not in the table gets the generic collaborator hint.
    return hints.value(agentID, QStringLiteral("You're a thoughtful collaborator."));
}

MeetingService::PromptMode MeetingService::promptMode() const
{
    // The presence of an end time, not maxRounds, decides the mode. A single participant with an
    // end time gives a long take, and two give a dialogue.
    if (!m_sustainedEndsAt)
        return PromptMode::meeting;
    return m_participants.size() == 1 ? PromptMode::longTake : PromptMode::dialogue;
}

QString MeetingService::buildMeetingPrompt(const QString &agentID, qint64 round, const QString &transcript) const
{
    const QString name = displayName(agentID);
    QStringList otherNames;
    // The speaker is left out of the others, so in a long take the list of others is empty.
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
    // The minutes are whole minutes rounded down: 119 seconds left reads "~1 min", and 59 reads
    // "~0 min".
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
    // The research block and its citation rule appear only when a research step left context.
    if (!m_researchContext.isEmpty())
        prompt += QStringLiteral("\n") + m_researchContext
                  + QStringLiteral("\nUse these as grounding when relevant. Cite by title or URL.\n");
    // An empty transcript, which is what a missing chat gives, reads as "(just started)" so the
    // prompt never shows a blank section.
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
    // The synthesis sees the last 14 chat messages, more than the 6 a turn prompt gets.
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
    // The label must match a display name exactly, with the case as given. Only the first
    // participant whose label matches is stripped: "Designer: Hello" becomes "Hello".
    QString text = reply.trimmed();
    for (const QString &participant : m_participants) {
        const QString label = displayName(participant) + QLatin1Char(':');
        if (text.startsWith(label)) {
            text = trimmedSpacesAndTabs(text.mid(label.size()));
            break;
        }
    }
    // Truncation counts user-perceived characters (graphemes), so a multi-code-point emoji is
    // never split.
    return Graphemes::truncated(text, replyLengthLimit);
}

QString MeetingService::recentTranscript(int maxMessages) const
{
    // Without an attached chat there is no transcript, so the result is the empty string.
    if (!m_chat)
        return {};
    const QList<ChatMessage> &messages = m_chat->messages();
    QStringList lines;
    // Starts at the last maxMessages messages: with 10 messages and 6 asked, indexes 4 to 9. With
    // fewer messages than asked, it starts at 0 and takes them all.
    for (qsizetype i = std::max<qsizetype>(0, messages.size() - maxMessages); i < messages.size(); ++i)
        lines << messages.at(i).author() + QStringLiteral(": ") + messages.at(i).body();
    return lines.join(QLatin1Char('\n'));
}

std::optional<MeetingService::ResolvedModel> MeetingService::resolveLLM(const QString &agentID) const
{
    if (!m_ollamaCatalog)
        return std::nullopt;
    // The discovered models are read once, and every lookup below searches that same list.
    const QList<LLM> models = m_ollamaCatalog->discoveredLLMs();
    const auto find = [&](LLMHost host, const QString &name) -> std::optional<ResolvedModel> {
        for (const LLM &model : models) {
            if (model.host != host || model.name != name)
                continue;
            // The first model of that host and name decides the rule.
            if (const std::optional<QUrl> url = OllamaCatalogService::baseURL(model); url && url->isValid())
                return ResolvedModel{*url, model.name};
            // When the first model with that host and name has no valid URL, the search stops
            // there, even if a later entry with the same name has one.
            return std::nullopt;
        }
        return std::nullopt;
    };
    // The trained name is built from the agent id: "designer" gives "o-designer:latest".
    const QString trained = QStringLiteral("o-") + agentID + QStringLiteral(":latest");
    if (auto found = find(LLMHost::ollamaLocal, trained))
        return found;
    if (auto found = find(LLMHost::mac, trained))
        return found;
    // Fallback names are tried only on the mac host, in list order, and the first one found wins.
    for (const QString &fallback : fallbackModelNames()) {
        if (auto found = find(LLMHost::mac, fallback))
            return found;
    }
    return std::nullopt;
}

ClusterClient::OllamaTextRequest MeetingService::requestBody(const ResolvedModel &model, const QString &prompt,
                                                             std::optional<bool> think)
{
    // Both optional arguments are passed as nullopt, and think is passed through as given, so an
    // absent value stays absent.
    return ClusterClient::ollamaGenerationRequest(model.baseURL, model.name, prompt, std::nullopt, std::nullopt, think,
                                                  ClusterClient::lanKeepAlive);
}
