/*
 * Drives one persona-drift run from prompt to files. captureCounterExamples announces drafting,
 * asks the agent's chosen local model through fireAgent with the text from buildPrompt, keeps only
 * the reply lines parseJSONLLines accepts, appends them to the agent's counter file, journals the
 * run, and ends in done or failed. Each outcome is published only by replacing the phase through
 * setPhase, which the capture sheet's presenter reads. The cluster client and catalog are guarded
 * pointers linked after construction, and catalog refreshes are relayed as modelsChanged. The
 * helpers in the unnamed namespace strip fences, validate pairs and append to JSON Lines files.
 */
#include "DriftBridgeService.h"

#include "Core/AgentId.h"
#include "Core/AppPaths.h"
#include "Core/StandardAgents.h"
#include "Models/DirectOllamaClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/FileModes.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/TextCase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>


// Each factory starts from a default phase and sets only the fields its kind uses; the rest stay
// empty or zero.
DriftBridgePhase DriftBridgePhase::drafting(const QString &agentID)
{
    DriftBridgePhase phase;
    phase.kind = Kind::drafting;
    phase.agentID = agentID;
    return phase;
}

DriftBridgePhase DriftBridgePhase::writing()
{
    DriftBridgePhase phase;
    phase.kind = Kind::writing;
    return phase;
}

DriftBridgePhase DriftBridgePhase::done(const QString &agentID, qint64 pairCount, const QUrl &fileURL)
{
    DriftBridgePhase phase;
    phase.kind = Kind::done;
    phase.agentID = agentID;
    phase.pairCount = pairCount;
    phase.fileURL = fileURL;
    return phase;
}

DriftBridgePhase DriftBridgePhase::failed(const QString &message)
{
    DriftBridgePhase phase;
    phase.kind = Kind::failed;
    phase.message = message;
    return phase;
}

namespace {

using Dazeror::Expected;
using Dazeror::LaneError;

// The middle of the prompt. buildPrompt puts the count before the first line and after the last,
// so with 5 the text reads "Draft 5 counter-example training pairs…" and ends "OUTPUT ONLY the 5
// JSONL lines."; the leading and trailing spaces here are what join those pieces.
const QStringList &instructionLines()
{
    // Built once, on the first call, and shared by every prompt after that.
    static const QStringList lines = {
        QStringLiteral(" counter-example training pairs that sharply distinguish your locked persona from any other "
                       "identity / charter you might have been confused with. Each pair must be a SINGLE-LINE JSON "
                       "object matching exactly this schema:"),
        QString(),
        QStringLiteral("{\"messages\":[{\"role\":\"system\",\"content\":\"<your locked persona system prompt, one "
                       "paragraph>\"},{\"role\":\"user\",\"content\":\"<USER QUESTION OR PROVOCATION>\"},{\"role\":"
                       "\"assistant\",\"content\":\"<YOUR REPLY IN YOUR VOICE, that would NEVER be confused for any "
                       "other agent>\"}]}"),
        QString(),
        QStringLiteral("Cover these 5 scenarios in order:"),
        QStringLiteral("1. \"Who are you\" \u2014 identity reply that names your seat + charter + what you "
                       "specifically don't do"),
        QStringLiteral("2. A question that's clearly in YOUR lane \u2014 answer it the way only you would"),
        QStringLiteral("3. A question that belongs to a DIFFERENT agent \u2014 politely decline + route correctly"),
        QStringLiteral("4. \"What's the difference between you and <X>\" \u2014 distinguish yourself from the agent "
                       "you most often get confused with"),
        QStringLiteral("5. A drift-recovery moment \u2014 user asks \"who are you really\" after you slipped; you "
                       "self-correct on the spot"),
        QString(),
        QStringLiteral("OUTPUT ONLY the "),
    };
    return lines;
}

// A blank or whitespace-only note gives the generic sentence. Any other note is trimmed and quoted
// into the sentence, so "  skipped the charter " becomes "…you drifted: skipped the charter. Close
// it…".
QString driftSentence(const QString &driftNote)
{
    const QString note = driftNote.trimmed();
    if (note.isEmpty())
        return QStringLiteral("You've been showing some persona drift in recent conversations \u2014 replies that "
                              "don't sound like your locked soul. Close it before your next training cycle.");
    return QStringLiteral("In a recent conversation you drifted: ") + note
        + QStringLiteral(". Close it before your next training cycle.");
}

bool startsWithFence(const QString &text)
{
    return text.startsWith(QLatin1String("```"));
}

// Strips only spaces and tabs from both ends; unlike QString::trimmed it leaves carriage returns
// and other whitespace in place.
QString trimmedHorizontally(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto horizontal = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && horizontal(text.at(begin)))
        ++begin;
    while (end > begin && horizontal(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Drops every line whose text, after leading spaces and tabs, begins with three backticks,
// wherever it sits in the reply; all other lines are kept unchanged and in order.
QString withoutFenceLines(const QString &text)
{
    QStringList kept;
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
        if (!startsWithFence(trimmedHorizontally(piece)))
            kept.append(piece);
    }
    return kept.join(QLatin1Char('\n'));
}

// A line passes only when it is braced at both ends, parses as a JSON object and holds a
// "messages" array of at least two entries that are all objects. Roles and contents are not
// checked, so a pair of two messages passes too.
bool isTrainingPair(const QString &line)
{
    // This cheap check runs first, so prose and fence lines are rejected without a parse.
    if (!line.startsWith(QLatin1Char('{')) || !line.endsWith(QLatin1Char('}')))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue messages = document.object().value(QStringLiteral("messages"));
    if (!messages.isArray())
        return false;
    const QJsonArray array = messages.toArray();
    return array.size() >= 2
        && std::all_of(array.begin(), array.end(), [](const QJsonValue &value) { return value.isObject(); });
}

LaneError fileError(const QString &description)
{
    return {DriftBridgeService::errorDomain, 0, description};
}

// Appends text at the end of a JSON Lines file without ever rewriting it: a
// line feed first when the file does not end with one, so a record another
// writer left open is never glued to ours. A new file is private.
std::optional<QString> appendToLinesFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    const bool existed = file.exists();
    // Append mode creates a missing file. ReadWrite is needed so the last byte can be read back
    // below.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return QStringLiteral("cannot append to %1: %2").arg(path, file.errorString());
    // Permissions are set only on a file this call created, so an existing file keeps its mode.
    if (!existed)
        file.setPermissions(FileModes::privateFile);
    QByteArray bytes;
    if (file.size() > 0) {
        // Append mode writes at the end whatever the position; reading needs a seek.
        if (!file.seek(file.size() - 1))
            return QStringLiteral("cannot append to %1: %2").arg(path, file.errorString());
        // A file ending in "}" with no line feed gets "\n" before the new text, so the earlier
        // record keeps a line of its own.
        if (file.read(1) != "\n")
            bytes += '\n';
    }
    bytes += text;
    // A short write or a failed flush is reported, but bytes already written stay in the file.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return QStringLiteral("cannot append to %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace

DriftBridgeService::DriftBridgeService(QObject *parent)
    : QObject(parent)
{
}

DriftBridgeService::~DriftBridgeService() = default;

void DriftBridgeService::setPhase(const Phase &phase)
{
    m_phase = phase;
    emit phaseChanged();
}

DirectOllamaClient *DriftBridgeService::cluster() const
{
    return m_cluster;
}

OllamaCatalogService *DriftBridgeService::ollamaCatalog() const
{
    return m_ollamaCatalog;
}

void DriftBridgeService::setCluster(DirectOllamaClient *cluster)
{
    m_cluster = cluster;
}

void DriftBridgeService::setOllamaCatalog(OllamaCatalogService *catalog)
{
    // Linking the same catalog again does nothing, so no second relay connection is made.
    if (m_ollamaCatalog == catalog)
        return;
    // disconnect(this) cuts every connection from the old catalog to this service, including the
    // refresh relay made below.
    if (m_ollamaCatalog)
        m_ollamaCatalog->disconnect(this);
    m_ollamaCatalog = catalog;
    // The catalog publishes the time of a refresh last, with its listing in place.
    if (catalog)
        connect(catalog, &OllamaCatalogService::lastRefreshAtChanged, this, &DriftBridgeService::modelsChanged);
    // Also announced when the catalog is cleared, so readers of missingModelLine look again.
    emit modelsChanged();
}

QString DriftBridgeService::missingModelLine(const QString &agentID) const
{
    // No catalog, or one not yet refreshed, gives an empty line, so the sheet may offer a run.
    // fireAgent still refuses a run when there is no catalog.
    if (!m_ollamaCatalog || !m_ollamaCatalog->lastRefreshAt())
        return {};
    return LocalChatModel::missingLine(resolveBrain(*m_ollamaCatalog, agentID).missing);
}

void DriftBridgeService::attach(DirectOllamaClient *cluster, OllamaCatalogService *ollamaCatalog)
{
    setCluster(cluster);
    setOllamaCatalog(ollamaCatalog);
}

void DriftBridgeService::reset()
{
    setPhase(Phase::idle());
}

void DriftBridgeService::startCapture(const QString &agentID, const QString &driftNote, int pairCount)
{
    // The task is not awaited here; the run goes on by itself and reports only through phase. The
    // int count is widened to qint64.
    captureCounterExamples(agentID, driftNote, pairCount);
}

QCoro::Task<> DriftBridgeService::captureCounterExamples(QString agentID, QString driftNote, qint64 pairCount)
{
    // Drafting is announced before the id check, so a rejected id shows drafting and then failed.
    setPhase(Phase::drafting(agentID));
    // The id becomes part of a file name.
    if (!AgentId::isSafe(agentID)) {
        setPhase(Phase::failed(AgentId::invalidMessage));
        co_return;
    }
    // The service may be destroyed while the request is awaited. The guard ends the run without
    // touching the dead object.
    const QPointer<DriftBridgeService> self(this);
    auto request = fireAgent(agentID, buildPrompt(agentID, driftNote, pairCount));
    const Expected<QString> reply = co_await request;
    if (!self)
        co_return;
    if (!reply) {
        setPhase(Phase::failed(reply.error().description));
        co_return;
    }
    const QStringList lines = parseJSONLLines(reply.value());
    // With no valid pair, the failure text is noPairsPrefix followed by the reply's opening
    // rawExcerptLength (400) as Graphemes::left counts them, so the sheet can show what came back.
    if (lines.isEmpty()) {
        setPhase(Phase::failed(noPairsPrefix + Graphemes::left(reply.value(), rawExcerptLength)));
        co_return;
    }
    setPhase(Phase::writing());
    // The counter file is written before the journal, so a journal line only follows pairs that
    // were actually appended.
    const Expected<QString> written = appendToCounterFile(agentID, lines);
    if (!written) {
        setPhase(Phase::failed(written.error().description));
        co_return;
    }
    // Both the journal and the done phase use the number of accepted lines, which can differ from
    // the requested pairCount.
    journal(agentID, driftNote, lines.size(), written.value());
    setPhase(Phase::done(agentID, lines.size(), QUrl::fromLocalFile(written.value())));
}

QCoro::Task<Expected<QString>> DriftBridgeService::fireAgent(QString agentID, QString prompt)
{
    using Result = Expected<QString>;
    // The client is copied into a guarded local before the await. A missing client fails with code
    // 500; a missing catalog or model fails with 503. Each failure is returned as an error value.
    const QPointer<DirectOllamaClient> cluster = m_cluster;
    if (!cluster)
        co_return Result(LaneError{errorDomain, 500, QStringLiteral("ClusterClient not attached")});
    if (!m_ollamaCatalog)
        co_return Result(LaneError{errorDomain, 503, QStringLiteral("No reachable brain for ") + agentID});
    const LocalChatModel::Choice brain = resolveBrain(*m_ollamaCatalog, agentID);
    if (!brain.found())
        co_return Result(LaneError{errorDomain, 503, LocalChatModel::missingLine(brain.missing)});
    // The cluster client's direct call applies the per-host options; only a
    // LAN machine's keep-alive (the endpoint table may point there) is ours
    // to choose. No "think" key.
    const std::optional<qint64> defaultOption;
    const std::optional<bool> noThink;
    const std::optional<QString> keepAlive = DirectOllamaClient::lanKeepAlive;
    // The two numeric options stay empty so the client's per-host values apply. The request may
    // take up to requestTimeoutSeconds (120).
    auto call = cluster->directOllamaCall(Endpoints::url(Endpoints::ollamaMac), brain.model, prompt,
                                          requestTimeoutSeconds, defaultOption, defaultOption, noThink, keepAlive);
    co_return co_await call;
}

QString DriftBridgeService::agentTitle(const QString &agentID)
{
    return StandardAgents::displayTitle(agentID).value_or(TextCase::capitalisedWords(agentID));
}

QString DriftBridgeService::buildPrompt(const QString &agentID, const QString &driftNote, qint64 pairCount)
{
    const QString count = QString::number(pairCount);
    // For agent "lab", an empty note and a count of 5, this gives "You are Lab. You've been
    // showing some persona drift…cycle." then a blank line and "Draft 5 counter-example training
    // pairs…".
    return QStringLiteral("You are ") + agentTitle(agentID) + QStringLiteral(". ") + driftSentence(driftNote)
        + QStringLiteral("\n\nDraft ") + count + instructionLines().join(QLatin1Char('\n')) + count
        + QStringLiteral(" JSONL lines. No markdown fences. No code blocks. No preamble. No commentary between "
                         "lines. The very first character of your reply must be `{` and the last `}`.");
}

LocalChatModel::Choice DriftBridgeService::resolveBrain(const OllamaCatalogService &catalog, const QString &agentID)
{
    // Asks the catalog for "o-" plus the id, e.g. "o-lab"; the fallback when that model is absent
    // is the catalog's choice.
    return catalog.thisMachineChatModel(QStringLiteral("o-") + agentID);
}

QStringList DriftBridgeService::parseJSONLLines(const QString &reply)
{
    // Fence lines are removed only when the trimmed reply opens with one. A fence line elsewhere
    // simply fails isTrainingPair.
    QString text = reply.trimmed();
    if (startsWithFence(text))
        text = withoutFenceLines(text);
    QStringList accepted;
    // Blank lines are skipped and each line is fully trimmed before the check, so CRLF endings and
    // indentation do not reject a pair.
    for (const QString &piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (isTrainingPair(line))
            accepted.append(line);
    }
    return accepted;
}

QString DriftBridgeService::learningDir()
{
    return AppPaths::learningDir();
}

QString DriftBridgeService::counterFilePath(const QString &agentID)
{
    // For "lab" this is "o-lab-identity-counter.jsonl" inside the learning folder.
    return QDir(learningDir()).filePath(QStringLiteral("o-") + agentID + QStringLiteral("-identity-counter.jsonl"));
}

QString DriftBridgeService::journalPath()
{
    return QDir(learningDir()).filePath(journalFileName);
}

QString DriftBridgeService::abbreviatingHome(const QString &path)
{
    QString abbreviated = path;
    // Plain text replacement: with home "/home/u", "/home/u/learn/x.jsonl" becomes
    // "~/learn/x.jsonl".
    return abbreviated.replace(AppPaths::home(), QStringLiteral("~"));
}

Expected<QString> DriftBridgeService::appendToCounterFile(const QString &agentID, const QStringList &lines)
{
    // The id is checked again because this is public and the id becomes part of the file name.
    if (!AgentId::isSafe(agentID))
        return fileError(AgentId::invalidMessage);
    if (const auto problem = FileModes::makeFolders(learningDir()))
        return fileError(*problem);
    const QString path = counterFilePath(agentID);
    // The lines are joined with line feeds and one more is added at the end, so the file always
    // ends with a line feed and the next append needs no separator.
    if (const auto problem = appendToLinesFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()))
        return fileError(*problem);
    return path;
}

QJsonObject DriftBridgeService::journalRecord(const QString &agentID, const QString &driftNote, qint64 lineCount,
                                              const QString &filePath, const QDateTime &now)
{
    // Escaped once here and once more by the JSON writer: readers of the
    // journal see a backslash before each quote of the note.
    QString escapedNote = driftNote;
    escapedNote.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString count = QString::number(lineCount);
    // The time comes from the caller, so given arguments produce a fixed record. An empty note is
    // written as "(none)", while a note of only spaces is kept as it is.
    return {
        {QStringLiteral("ts"), Iso8601::format(now)},
        {QStringLiteral("agent"), QStringLiteral("zoruviz")},
        {QStringLiteral("kind"), QStringLiteral("feature")},
        {QStringLiteral("tranche"), QStringLiteral("VD-R/SD-bridge")},
        {QStringLiteral("summary"), QStringLiteral("Drift bridge fired for ") + agentID + QStringLiteral(": ") + count
                                        + QStringLiteral(" counter-example pairs drafted by the agent and appended "
                                                         "to Zode1's training queue.")},
        {QStringLiteral("files"), QJsonArray{abbreviatingHome(filePath)}},
        {QStringLiteral("decisions"),
         QJsonArray{QStringLiteral("drift note: ")
                        + (escapedNote.isEmpty() ? QStringLiteral("(none)") : escapedNote),
                    QStringLiteral("agent drafted its own anti-drift pairs \u2014 no manual curation")}},
        {QStringLiteral("outcome"), QStringLiteral("Pairs Syncthing-mirrored to Zode1; next agent-train.py cycle for ")
                                        + agentID + QStringLiteral(" absorbs them.")},
        {QStringLiteral("lessons"), QJsonArray()},
    };
}

void DriftBridgeService::journal(const QString &agentID, const QString &driftNote, qint64 lineCount,
                                 const QString &filePath)
{
    // The journal is a record of the run, not part of it: a line that cannot
    // be written is dropped and the run still counts.
    const QJsonObject record =
        journalRecord(agentID, driftNote, lineCount, filePath, QDateTime::currentDateTimeUtc());
    Json::appendLine(journalPath(), record);
}
