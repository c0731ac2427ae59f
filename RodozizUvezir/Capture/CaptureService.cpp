#include "CaptureService.h"

#include "Capture/CaptureDayFile.h"
#include "Capture/Session.h"
#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Platform/Diagnostics.h"
#include "Platform/Json.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QJsonDocument>

#include <algorithm>

namespace {

constexpr qint64 secondsPerDay = 24 * 60 * 60;

std::optional<CaptureService::CaptureRecord> decodeLine(const QByteArray &line)
{
    const std::optional<QString> text = Utf8::decoded(line);
    if (!text)
        return std::nullopt;
    const std::optional<QJsonObject> object = Json::parseObject(text->toUtf8());
    return object ? CaptureService::CaptureRecord::fromJson(*object) : std::nullopt;
}

int countLines(const QString &path)
{
    const std::optional<QString> text = CaptureDayFile::readText(path);
    if (!text)
        return 0;
    return int(text->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

} // namespace

CaptureService::CaptureService(QObject *parent)
    : QObject(parent), m_clock(&QDateTime::currentDateTimeUtc)
{
    m_capturesTodayCount = countLines(localPath(now()));
}

void CaptureService::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&QDateTime::currentDateTimeUtc);
}

void CaptureService::setRewriteHook(RewriteHook hook)
{
    m_rewriteHook = std::move(hook);
}

void CaptureService::attachProfileStore(ProfileStore *profileStore)
{
    m_profileStore = profileStore;
}

ProfileStore *CaptureService::profileStore() const
{
    return m_profileStore;
}

QString CaptureService::localCapturesDir()
{
    return AppPaths::appSupport() + QStringLiteral("/captures");
}

QString CaptureService::corpusDir()
{
    return AppPaths::learningDir();
}

QString CaptureService::dateStamp(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

QString CaptureService::localPath(const QDateTime &instant)
{
    return localCapturesDir() + QLatin1Char('/') + dateStamp(instant) + QStringLiteral(".jsonl");
}

QString CaptureService::corpusPath(const QDateTime &instant)
{
    return corpusDir() + QStringLiteral("/learning-coding-pairs-") + dateStamp(instant) + QStringLiteral(".jsonl");
}

QString CaptureService::localGapPath(const QDateTime &instant)
{
    return localCapturesDir() + QStringLiteral("/gaps-") + dateStamp(instant) + QStringLiteral(".jsonl");
}

QString CaptureService::corpusGapPath(const QDateTime &instant)
{
    return corpusDir() + QStringLiteral("/gaps-") + dateStamp(instant) + QStringLiteral(".jsonl");
}

QString CaptureService::designSessionLocalPath(const QDateTime &instant)
{
    return localCapturesDir() + QStringLiteral("/design-sessions-") + dateStamp(instant) + QStringLiteral(".jsonl");
}

QString CaptureService::designSessionCorpusPath(const QDateTime &instant)
{
    return corpusDir() + QStringLiteral("/design-sessions-") + dateStamp(instant) + QStringLiteral(".jsonl");
}

QDateTime CaptureService::now() const
{
    return m_clock().toUTC();
}

bool CaptureService::shouldWriteCorpus() const
{
    if (!m_profileStore || !m_profileStore->profile())
        return false;
    return m_profileStore->profile()->connectedLanes.value(QStringLiteral("contribute"), false);
}

QString CaptureService::storedConversationID(const QString &conversationID) const
{
    return ProfileStore::publicSha256(m_profileStore->userHash() + QLatin1Char(':') + conversationID);
}

std::optional<QString> CaptureService::record(const QString &agent, const QString &prompt, const QString &response,
                                              bool artifactPresent, const QString &conversationID,
                                              const std::optional<QString> &feedback, const QString &source,
                                              double weight)
{
    if (!m_profileStore)
        return std::nullopt;
    const QDateTime moment = now();
    CaptureRecord entry;
    entry.ts = Iso8601::format(moment);
    entry.source = source;
    entry.agent = agent;
    entry.user_hash = m_profileStore->userHash();
    entry.prompt = prompt;
    entry.response = response;
    entry.artifact_present = artifactPresent;
    entry.feedback = feedback.value_or(QStringLiteral("none"));
    entry.conversation_id = storedConversationID(conversationID);
    entry.weight = weight;
    const std::optional<QString> written = writeLine(encodeJSONL(entry), localPath(moment), corpusPath(moment), moment);
    if (written)
        refreshTodayCount();
    return written;
}

std::optional<QString> CaptureService::recordGap(const QString &agent, const QString &prompt, const QString &response,
                                                 const QString &conversationID)
{
    if (!m_profileStore)
        return std::nullopt;
    const QDateTime moment = now();
    CaptureRecord gap;
    gap.ts = Iso8601::format(moment);
    gap.source = QStringLiteral("capability-gap:") + inferGapDomain(prompt, response);
    gap.agent = agent;
    gap.user_hash = m_profileStore->userHash();
    gap.prompt = prompt;
    gap.response = response;
    gap.artifact_present = false;
    gap.feedback = QStringLiteral("down");
    gap.conversation_id = storedConversationID(conversationID);
    gap.weight = 3.0;
    return writeLine(encodeJSONL(gap), localGapPath(moment), corpusGapPath(moment), moment);
}

std::optional<QString> CaptureService::captureDesignSession(const Session &session)
{
    if (!m_profileStore)
        return std::nullopt;
    const QDateTime moment = now();
    const QByteArray line = session.toJsonLine();
    if (!Utf8::decoded(line))
        return std::nullopt;
    return writeLine(line, designSessionLocalPath(moment), designSessionCorpusPath(moment), moment);
}

std::optional<QString> CaptureService::writeLine(const QByteArray &line, const QString &localFile,
                                                 const QString &corpusFile, const QDateTime &moment)
{
    const std::optional<QString> localFailure = CaptureDayFile::appendLine(localFile, line);
    std::optional<QString> corpusFailure;
    if (shouldWriteCorpus()) {
        corpusFailure = CaptureDayFile::appendLine(corpusFile, line);
        // The local copy decides the outcome; the corpus copy must not fail unseen.
        if (corpusFailure)
            Diagnostics::log(QStringLiteral("Capture"), QStringLiteral("corpus write failed: ") + *corpusFailure);
    }
    if (localFailure) {
        setLastError(QStringLiteral("capture write failed: ") + corpusFailure.value_or(*localFailure));
        return std::nullopt;
    }
    setLastWriteAt(moment);
    setLastError(std::nullopt);
    return localFile;
}

QList<CaptureService::CaptureRecord> CaptureService::recentCaptures(int limit) const
{
    if (limit <= 0)
        return {};
    const QDateTime today = now();
    QList<CaptureRecord> records;
    for (const QString &path : {localPath(today), localPath(today.addSecs(-secondsPerDay))}) {
        for (const QByteArray &line : CaptureDayFile::readLines(path)) {
            if (std::optional<CaptureRecord> entry = decodeLine(line))
                records.append(std::move(*entry));
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const CaptureRecord &a, const CaptureRecord &b) { return a.ts > b.ts; });
    if (records.size() > limit)
        records.resize(limit);
    return records;
}

void CaptureService::refreshTodayCount()
{
    setCapturesTodayCount(countLines(localPath(now())));
}

void CaptureService::updateFeedback(const QString &conversationID, const QString &response, const QString &feedback)
{
    if (!m_profileStore || response.isEmpty() || feedback.isEmpty())
        return;
    const QString storedID = storedConversationID(conversationID);
    const auto matches = [&](const CaptureRecord &entry) {
        return entry.conversation_id == storedID && entry.response == response;
    };
    const QDateTime today = now();
    rewriteFile(localPath(today), [&](const CaptureRecord &entry) {
        CaptureRecord result = entry;
        if (matches(entry))
            result.feedback = feedback;
        return std::optional(result);
    });
    if (!shouldWriteCorpus())
        return;
    rewriteFile(corpusPath(today), [&](const CaptureRecord &entry) {
        CaptureRecord result = entry;
        if (matches(entry)) {
            result.feedback = feedback;
            result.weight = 1.0;
        }
        return std::optional(result);
    });
}

void CaptureService::deleteCapture(const QString &ts, const QString &response)
{
    const RecordTransform dropMatches = [&](const CaptureRecord &entry) -> std::optional<CaptureRecord> {
        if (entry.ts == ts && entry.response == response)
            return std::nullopt;
        return entry;
    };
    const QDateTime today = now();
    rewriteFile(localPath(today), dropMatches);
    rewriteFile(localPath(today.addSecs(-secondsPerDay)), dropMatches);
    refreshTodayCount();
}

// Only records the transform changes are written anew, over their own line's
// keys; every other line, decodable or not, keeps its bytes.
void CaptureService::rewriteFile(const QString &path, const RecordTransform &transform)
{
    CaptureDayFile::rewrite(
        path,
        [&](const QByteArray &line) -> std::optional<QByteArray> {
            const std::optional<CaptureRecord> entry = decodeLine(line);
            if (!entry)
                return line;
            const std::optional<CaptureRecord> result = transform(*entry);
            if (!result)
                return std::nullopt;
            if (*result == *entry)
                return line;
            QJsonObject object = *Json::parseObject(line);
            const QJsonObject fields = result->toJson();
            for (auto field = fields.begin(); field != fields.end(); ++field)
                object.insert(field.key(), field.value());
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        },
        m_rewriteHook);
}

void CaptureService::setCapturesTodayCount(int count)
{
    if (m_capturesTodayCount == count)
        return;
    m_capturesTodayCount = count;
    emit capturesTodayCountChanged();
}

void CaptureService::setLastWriteAt(const QDateTime &moment)
{
    if (m_lastWriteAt == moment)
        return;
    m_lastWriteAt = moment;
    emit lastWriteAtChanged();
}

void CaptureService::setLastError(const std::optional<QString> &message)
{
    if (m_lastError == message)
        return;
    m_lastError = message;
    emit lastErrorChanged();
}

QVariant CaptureService::lastWriteAtValue() const
{
    return Json::variantOf(m_lastWriteAt);
}

QVariant CaptureService::lastErrorValue() const
{
    return Json::variantOf(m_lastError);
}
