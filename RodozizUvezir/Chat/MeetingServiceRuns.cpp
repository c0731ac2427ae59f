// The runs of the meeting service: research, the meeting's rounds and
// synthesis, the timed dialogue with its countdown, and the turn capture.

#include "MeetingService.h"

#include "Chat/ChatRecords.h"
#include "Chat/ChatViewModel.h"
#include "Chat/OllamaGenerate.h"
#include "Core/AppPaths.h"
#include "Core/LocalOnly.h"
#include "Core/StandardAgents.h"
#include "Knowledge/WebSearchService.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPalette>

namespace {

// qGuiApp is null when no QGuiApplication exists, and the palette cannot be read then, so a fixed
// color is returned instead.
QColor platformAccent()
{
    if (qGuiApp)
        return QGuiApplication::palette().color(QPalette::Highlight);
    return QColor(0x0A, 0x84, 0xFF);
}

QColor accentOf(const QString &agentID)
{
    // value_or takes its argument by value, so platformAccent() runs on every call, even for
    // agents that have a standard accent.
    return StandardAgents::accentColor(agentID).value_or(platformAccent());
}

} // namespace

// Returns the id of the message this call appended, so that a later capture can find it again.
// Returns none when there is no chat, or when the newest message is not this text (the engine
// dropped or changed it). This keeps an id from ever pointing at a different message.
std::optional<QUuid> MeetingService::post(const QString &text, const QString &agentID)
{
    if (!m_chat)
        return std::nullopt;
    m_chat->appendAgentGreeting(text, agentID, accentOf(agentID));
    // The engine appends synchronously; whatever it adds later (tool results)
    // comes after control returns to the event loop.
    const QList<ChatMessage> &messages = m_chat->messages();
    if (messages.isEmpty() || messages.constLast().body() != text)
        return std::nullopt;
    return messages.constLast().id();
}

bool MeetingService::endTimeReached() const
{
    // False while no end time is set; the end counts as reached at the exact instant as well.
    return m_sustainedEndsAt && now() >= *m_sustainedEndsAt;
}

// ---- Meeting ----------------------------------------------------------------

QCoro::Task<bool> MeetingService::researchBeforeRounds(QString topic, bool research, CancelToken run)
{
    // The service can be destroyed while the coroutine is suspended, so every resume checks the
    // guard before it touches a member.
    QPointer<MeetingService> self(this);
    if (research && m_webSearch) {
        // A failed or empty search only sets an error or adds nothing; it does not stop the
        // meeting.
        co_await runResearch(topic, m_webSearch, run);
        if (!self)
            co_return false;
    }
    // A meeting stopped during its research starts no rounds.
    co_return !run.isCancelled();
}

QCoro::Task<> MeetingService::runMeeting(QString topic, bool research, CancelToken run)
{
    // The topic is moved into the research step; the rounds read m_topic instead.
    auto researched = researchBeforeRounds(std::move(topic), research, run);
    if (co_await researched)
        co_await runLoop(run);
}

QCoro::Task<> MeetingService::runResearch(QString topic, QPointer<WebSearchService> webSearch, CancelToken run)
{
    // A refusal records the error and leaves the research context as it was, so the rounds still
    // start.
    QPointer<MeetingService> self(this);
    // The topic is the user's text; the meeting goes on without research.
    if (const std::optional<QString> refused = LocalOnly::refusal(QStringLiteral("meeting research"))) {
        setLastError(*refused);
        co_return;
    }
    setStatusLine(QStringLiteral("🔎 Researching the topic before round 1…"));
    if (!webSearch)
        co_return;
    auto search = webSearch->search(topic, researchResultLimit);
    const Dazeror::Expected<QList<WebSearchService::Result>> found = co_await search;
    // Both the destroyed and the stopped case end here, before any state is written.
    if (!self || run.isCancelled())
        co_return;
    if (!found) {
        setLastError(QStringLiteral("research failed: ") + found.error().description);
        co_return;
    }
    const QList<WebSearchService::Result> &results = found.value();
    if (results.isEmpty())
        co_return;
    // The block is bounded by researchBlockBudget and is sanitized before it can reach a prompt;
    // captured turns later copy it into their record.
    setResearchContext(sanitizeForPromptInjection(WebSearchService::contextBlock(results, researchBlockBudget)));

    // The poster is the companion when it takes part, else the first participant, else the
    // companion id when the list is empty.
    const QString poster = m_participants.contains(StandardAgents::companionID) ? StandardAgents::companionID
                                                                : m_participants.value(0, StandardAgents::companionID);
    QStringList sources;
    // The header counts every result returned, while this list shows at most researchResultLimit
    // of them.
    for (const WebSearchService::Result &result : results.mid(0, researchResultLimit))
        sources << QStringLiteral("• ") + sanitizeForPromptInjection(result.title) + QStringLiteral(" — ") + result.url;
    post(QStringLiteral("🔎 Pulled %1 fresh web results for the topic. Sources:\n").arg(results.size())
             + sources.join(QLatin1Char('\n')),
         poster);
}

QCoro::Task<> MeetingService::runLoop(CancelToken run)
{
    QPointer<MeetingService> self(this);
    if (!m_chat) {
        // Left active, the service would ignore every later start.
        finishMeeting();
        co_return;
    }
    // The first participant hosts both the kickoff post and the synthesis.
    const QString host = m_participants.value(0, StandardAgents::companionID);
    QStringList names;
    for (const QString &participant : std::as_const(m_participants))
        names << displayName(participant);
    post(QStringLiteral("🤝 Meeting started · Topic: **") + m_topic + QStringLiteral("** · Participants: ")
             + names.join(QStringLiteral(", ")) + QStringLiteral(" · %1 rounds.").arg(m_maxRounds),
         host);
    co_await cancellableSleep(m_timings.kickoffPause, run);
    if (!self)
        co_return;

    // The round count is read once, so a change to m_maxRounds mid-run does not move the bound.
    // For example, 3 rounds with 2 participants gives 6 turns, then the synthesis.
    const qint64 rounds = m_maxRounds;
    for (qint64 round = 1; round <= rounds; ++round) {
        if (run.isCancelled() || !m_isActive)
            break;
        setRound(round);
        // The speakers are copied because the participant list may change while a turn is awaited.
        const QStringList speakers = m_participants;
        for (const QString &agent : speakers) {
            if (run.isCancelled() || !m_isActive)
                break;
            const std::optional<QUuid> posted = co_await runTurn(agent, round, run);
            if (!self)
                co_return;
            // captureLastTurn does nothing unless a sustained session id is set; it receives the
            // id of what this turn posted, or none.
            captureLastTurn(agent, round, posted);
            // The pause also follows the last speaker of each round.
            co_await cancellableSleep(m_timings.meetingTurnPause, run);
            if (!self)
                co_return;
        }
    }
    // The synthesis runs only when the loop ran out of rounds, not when it broke off on a stop or
    // a deactivation.
    if (!run.isCancelled() && m_isActive) {
        co_await runSynthesis(host, run);
        if (!self)
            co_return;
    }
    // A stopped run has been reset by stop(); a newer run may own the state now.
    if (!run.isCancelled())
        finishMeeting();
}

// Marks the speaker, points the chat at the agent, prompts its model with the recent transcript
// and posts the cleaned reply. It returns the posted id, or none when there is no chat or cluster,
// no model, or an empty reply.
QCoro::Task<std::optional<QUuid>> MeetingService::runTurn(QString agentID, qint64 round, CancelToken run)
{
    QPointer<MeetingService> self(this);
    if (!m_chat || !m_cluster)
        co_return std::nullopt;
    const QString name = displayName(agentID);
    setCurrentSpeaker(agentID);
    setStatusLine(QStringLiteral("Round %1/%2 · %3 speaking…")
                      .arg(QString::number(round), QString::number(m_maxRounds), name));
    m_chat->setTargetAgent(agentID);

    // Only the last turnTranscriptMessages messages are given to the model as context.
    const QString prompt = buildMeetingPrompt(agentID, round, recentTranscript(turnTranscriptMessages));
    const std::optional<ResolvedModel> model = resolveLLM(agentID);
    if (!model) {
        setLastError(QStringLiteral("No LLM available for ") + agentID
                     + QStringLiteral(" — meeting skipped this turn."));
        co_return std::nullopt;
    }
    const ClusterClient::OllamaTextRequest body = requestBody(*model, prompt, std::nullopt);
    auto request = OllamaGenerate::send(m_cluster->session(), model->baseURL, body, m_timings.turnDeadline, run);
    const ModelCallResult result = co_await request;
    // After the await only the self guard is checked here; the caller checks the stop token.
    if (!self)
        co_return std::nullopt;
    if (result) {
        const QString cleaned = sanitize(result.value());
        // A reply that sanitizes to nothing posts nothing, so the turn leaves no record.
        if (cleaned.isEmpty())
            co_return std::nullopt;
        co_return post(cleaned, agentID);
    }
    setLastError(name + QStringLiteral(" couldn't reply: ") + result.error().description);
    // A failed call still posts a passing line and returns its id, so the dialogue shows the
    // skipped turn.
    co_return post(QStringLiteral("🤐 ") + name + QStringLiteral(" is gathering thoughts — passing."), agentID);
}

QCoro::Task<> MeetingService::runSynthesis(QString host, CancelToken run)
{
    QPointer<MeetingService> self(this);
    if (!m_chat || !m_cluster)
        co_return;
    // The host speaks last, with its own prompt and synthesisDeadline. A missing model ends the
    // synthesis silently, with no error set.
    setCurrentSpeaker(host);
    setStatusLine(QStringLiteral("Synthesizing the solution…"));
    m_chat->setTargetAgent(host);
    const QString prompt = synthesisPrompt(host);
    const std::optional<ResolvedModel> model = resolveLLM(host);
    if (!model)
        co_return;
    const ClusterClient::OllamaTextRequest body = requestBody(*model, prompt, false);
    auto request = OllamaGenerate::send(m_cluster->session(), model->baseURL, body, m_timings.synthesisDeadline, run);
    const ModelCallResult result = co_await request;
    if (!self)
        co_return;
    if (!result) {
        setLastError(QStringLiteral("synthesis failed: ") + result.error().description);
        co_return;
    }
    const QString cleaned = sanitize(result.value());
    // An empty synthesis posts nothing and sets no error.
    if (!cleaned.isEmpty())
        post(QStringLiteral("✅ **Solution** — ") + cleaned, host);
}

// ---- Timed dialogue ---------------------------------------------------------

QCoro::Task<> MeetingService::runSustained(QString topic, bool research, CancelToken run)
{
    auto researched = researchBeforeRounds(std::move(topic), research, run);
    if (co_await researched)
        co_await runSustainedLoop(run);
}

QCoro::Task<> MeetingService::runTicker(CancelToken ticker)
{
    QPointer<MeetingService> self(this);
    while (!ticker.isCancelled()) {
        // Each tick re-reads the end time, so moving m_sustainedEndsAt takes effect on the next
        // tick.
        co_await cancellableSleep(m_timings.countdownTick, ticker);
        if (!self || ticker.isCancelled())
            co_return;
        // While no end time is set, the ticker keeps waiting without publishing a value.
        if (!m_sustainedEndsAt)
            continue;
        // Integer division truncates: 59,999 ms left gives 59 and 999 ms gives 0, which stops the
        // ticker. A passed end time gives a negative value, which is published as 0.
        const qint64 seconds = now().msecsTo(*m_sustainedEndsAt) / 1000;
        setSustainedSecondsRemaining(std::max<qint64>(0, seconds));
        if (seconds < 1) {
            ticker.cancel();
            // The handle is cleared only when it still holds this ticker's token, so a newer
            // ticker started meanwhile keeps its handle.
            if (m_tickerTask && m_tickerTask->signal() == ticker.signal())
                m_tickerTask.reset();
        }
    }
}

QCoro::Task<> MeetingService::runSustainedLoop(CancelToken run)
{
    QPointer<MeetingService> self(this);
    if (!m_chat) {
        finishDialogue();
        co_return;
    }
    const QString host = m_participants.value(0, StandardAgents::companionID);
    // With fewer than two participants the kickoff reads "Long take" and names no partner;
    // otherwise it names the second participant.
    const bool alone = m_participants.size() < 2;
    // The minutes are rounded to the nearest: 600 s gives 10, 89 s gives 1, and 90 s gives 2.
    const qint64 minutes = (m_sustainedSecondsRemaining + 30) / 60;
    post(QStringLiteral("⏳ ") + (alone ? QStringLiteral("Long take") : QStringLiteral("Dialogue")) + QStringLiteral(" started")
             + (alone ? QString() : QStringLiteral(" with ") + displayName(m_participants.at(1)))
             + QStringLiteral(" · Topic: **") + m_topic + QStringLiteral("** · ~%1 minutes. I'll keep going — "
                                                                         "interrupt anytime.")
                                                              .arg(minutes),
         host);
    co_await cancellableSleep(m_timings.kickoffPause, run);
    if (!self)
        co_return;

    // The lambda reads the live state by reference and is checked before each pass and each turn.
    // A turn that is already running finishes even past the end time.
    const auto ended = [&] { return run.isCancelled() || !m_isActive || endTimeReached(); };
    for (qint64 pass = 1; !ended(); ++pass) {
        const QStringList speakers = m_participants;
        if (speakers.isEmpty()) {
            // Nobody to speak: wait for the end time in short pauses.
            co_await cancellableSleep(m_timings.dialogueTurnPause, run);
            if (!self)
                co_return;
            continue;
        }
        // The pass number stands in as the round, both for the status line and for the captured
        // records.
        setRound(pass);
        for (const QString &agent : speakers) {
            if (ended())
                break;
            const std::optional<QUuid> posted = co_await runTurn(agent, pass, run);
            if (!self)
                co_return;
            captureLastTurn(agent, pass, posted);
            co_await cancellableSleep(m_timings.dialogueTurnPause, run);
            if (!self)
                co_return;
        }
    }
    // A stopped run returns here, as in runLoop, so the state is left to stop().
    if (run.isCancelled())
        co_return;
    if (m_isActive) {
        // The time's-up post appears only when the time ran out, not when the service was
        // deactivated. For example, 1 captured turn reads "turn" and 0 or 2 read "turns".
        post(QStringLiteral("⏳ Time's up — captured %1 turn%2 for training. Want me to summarise?")
                 .arg(m_capturedTurns)
                 .arg(m_capturedTurns == 1 ? QString() : QStringLiteral("s")),
             host);
    }
    // The dialogue finishes whether it ran out of time or was deactivated.
    finishDialogue();
}

// ---- Turn capture -----------------------------------------------------------

QString MeetingService::dialogueCaptureURL(const QDateTime &now)
{
    // Returns a plain file path in the learning folder, one file per local day.
    const QString folder = AppPaths::learningDir();
    // The records hold the user's words: folders made here are private, and
    // one that outside tools already made keeps their mode. A folder that
    // cannot be made shows as the append's failure.
    FileModes::makeFolders(folder);
    // The C locale keeps the digits ASCII in any user locale. The caller's timestamp names the
    // file, so a record's "ts" and its file agree across midnight.
    const QString day = QLocale::c().toString(now.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    return folder + QStringLiteral("/agent-dialogue-") + day + QStringLiteral(".jsonl");
}

std::optional<QString> MeetingService::appendToFile(const QString &path, const QByteArray &line)
{
    // Returns the device's error text on failure and none on success.
    QFile file(path);
    // The records hold the user's own messages: new files are private from
    // the start, and every write goes to the end without seeking.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, FileModes::privateFile))
        return file.errorString();
    // A short write and a failed flush both count as failures, so a partial line is reported and
    // not counted.
    if (file.write(line) != line.size() || !file.flush())
        return file.errorString();
    return std::nullopt;
}

// In a sustained session only, appends one JSON line for the message this turn posted, with its
// speaker, partner and the messages leading up to it. On success it raises the captured count.
void MeetingService::captureLastTurn(const QString &speaker, qint64 round, const std::optional<QUuid> &posted)
{
    if (!m_sustainedSessionID || !m_chat)
        return;
    const QList<ChatMessage> &messages = m_chat->messages();
    // When the newest message is the user's (they spoke after this turn), the turn is not
    // recorded.
    if (messages.isEmpty() || messages.constLast().author() == ChatAuthors::user)
        return;
    // Only what this turn posted is its record; a turn that posted nothing has none.
    if (!posted)
        return;
    // The search walks backwards from the end, because messages added after the turn (tool
    // results) may follow it.
    qsizetype index = messages.size() - 1;
    while (index >= 0 && messages.at(index).id() != *posted)
        --index;
    if (index < 0)
        return;

    // The partner is the first participant other than the speaker; it stays empty when the speaker
    // is alone.
    QString partner;
    for (const QString &participant : std::as_const(m_participants)) {
        if (participant != speaker) {
            partner = participant;
            break;
        }
    }
    QStringList transcript;
    // The window ends at the turn itself and includes it. For example, with index 10 and a window
    // of 6, messages 5 through 10 are taken; near the start it clamps at 0.
    for (qsizetype i = std::max<qsizetype>(0, index + 1 - captureTranscriptMessages); i <= index; ++i)
        transcript << messages.at(i).author() + QStringLiteral(": ") + messages.at(i).body();

    const QDateTime stamp = now();
    QJsonObject record{
        {QStringLiteral("ts"), Iso8601::format(stamp)},
        {QStringLiteral("session_id"), *m_sustainedSessionID},
        {QStringLiteral("topic"), m_topic},
        {QStringLiteral("speaker"), speaker},
        {QStringLiteral("partner"), partner},
        {QStringLiteral("round"), round},
        {QStringLiteral("turn_text"), messages.at(index).body()},
        {QStringLiteral("transcript_before"), transcript.join(QLatin1Char('\n'))},
    };
    // The key is left out when no research was done, rather than written empty.
    if (!m_researchContext.isEmpty())
        record.insert(QStringLiteral("research_context"), m_researchContext);
    // Compact JSON plus a newline keeps each record on exactly one line of the JSONL file.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';

    if (const std::optional<QString> problem = appendToFile(dialogueCaptureURL(stamp), line)) {
        // A failed append leaves the count unchanged, so m_capturedTurns counts only written
        // records.
        setLastError(QStringLiteral("capture: ") + *problem);
        return;
    }
    setCapturedTurns(m_capturedTurns + 1);
}
