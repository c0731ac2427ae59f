/*
 * Builds the Designer's training status from files alone: the adapters folder, two adapter record
 * files, per-agent evaluation files and the last week's capture logs. `refresh` reads the small
 * files at once, then starts `countRecentCaptures`, which counts capture lines on a worker and
 * later updates the sample count and label. The Ollama and Mac records feed the merged recent
 * list, the adapter totals and `labelFor`, which picks one status line from a fixed order of
 * cases. Every missing, unreadable or malformed input gives an empty or zero value instead of an
 * error.
 */
#include "DesignerAdapterStatusService.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/AdapterRecordFile.h"
#include "Adapters/RelativeTimePhrase.h"
#include "Core/AppPaths.h"
#include "Core/OnDeviceModelName.h"
#include "Platform/BoundedFile.h"
#include "Platform/Json.h"
#include "Platform/SystemLanguageModel.h"
#include "Platform/Utf8.h"
#include "Platform/Worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString noTrainingYet = QStringLiteral("Designer · no training yet");

QString trainingRoot()
{
    return AppPaths::claudeRoot() + QStringLiteral("/data/lora-train");
}

// The file's bytes, or nothing when it is missing, unreadable, implausibly
// large or no regular file (a pipe is never waited on).
std::optional<QByteArray> readSmallFile(const QString &path)
{
    // The cap comes from AdapterRecordFile, so a file that passes here is one the record code
    // would also read; any outcome other than ok gives nothing.
    BoundedFile::Read file = BoundedFile::read(path, AdapterRecordFile::largestReadBytes);
    if (!file.ok())
        return std::nullopt;
    return std::move(file.bytes);
}

// The record file's objects in file order; nothing unless the file holds an
// array whose every element is an object.
std::optional<QList<QJsonObject>> recordObjects(const QString &fileName)
{
    const std::optional<QByteArray> bytes = readSmallFile(QDir(AppPaths::appSupport()).filePath(fileName));
    if (!bytes)
        return std::nullopt;
    const std::optional<QJsonArray> array = Json::parseArray(*bytes);
    if (!array)
        return std::nullopt;
    QList<QJsonObject> objects;
    // One non-object element rejects the whole array, so a half-usable file reads as absent.
    for (const QJsonValue &value : *array) {
        if (!value.isObject())
            return std::nullopt;
        objects << value.toObject();
    }
    return objects;
}

// Record dates are written in whole seconds.
std::optional<QDateTime> recordDate(const QJsonValue &value)
{
    const std::optional<QString> text = Json::toString(value);
    return text ? Iso8601::parse(*text) : std::nullopt;
}

// Evaluation stamps are written with a fraction of a second; one without it
// is not this form, and the plain day is used instead.
std::optional<QDateTime> evaluationStamp(const QJsonValue &value)
{
    // A text that parses in the whole-seconds form is refused on purpose, so the caller falls back
    // to the "date" field.
    const std::optional<QString> text = Json::toString(value);
    if (!text || Iso8601::parse(*text))
        return std::nullopt;
    return Iso8601::parseWithFractions(*text);
}

std::optional<QDateTime> evaluationDay(const QJsonValue &value)
{
    const std::optional<QString> text = Json::toString(value);
    // Only the exact "yyyy-MM-dd" length is accepted, so "2024-1-5" or a stamp with a time is
    // refused before parsing. The day is taken as local midnight.
    if (!text || text->size() != 10)
        return std::nullopt;
    const QDate day = QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

// Non-empty lines of a UTF-8 file, read a piece at a time up to the cap; 0
// when it is missing, unreadable, no regular file or not UTF-8.
int nonEmptyLines(const QString &path)
{
    // Stateful: a character may span two pieces.
    QStringDecoder decoder(QStringDecoder::Utf8);
    int count = 0;
    bool lineHasText = false;
    bool valid = true;
    // `tooLarge` still counts the part read up to the cap; any other failed outcome gives 0 even
    // when some pieces were counted.
    const BoundedFile::Read::Outcome outcome =
        BoundedFile::scan(path, DesignerAdapterStatusService::maxCaptureFileBytes, [&](QByteArrayView piece) {
            if (!valid)
                return;
            // Decoded only to find out whether the text is UTF-8 (the
            // decoder works only when its text is taken).
            const QString text = decoder.decode(piece);
            if (decoder.hasError()) {
                valid = false;
                return;
            }
            // Lines are split on raw '\n' bytes, which never occur inside a multi-byte UTF-8
            // character. Any other byte, a space or '\r' included, makes the line count. Example:
            // "a\n\nb" counts "a" at the first '\n', nothing at the second, and "b" at the end: 2.
            for (const char byte : piece) {
                if (byte == '\n') {
                    count += lineHasText ? 1 : 0;
                    lineHasText = false;
                } else {
                    lineHasText = true;
                }
            }
        });
    if (outcome != BoundedFile::Read::read && outcome != BoundedFile::Read::tooLarge)
        return 0;
    // A character cut off at the end is not UTF-8 either: one more plain
    // byte shows it up.
    const QString end = decoder.decode(QByteArrayView("\n"));
    if (!valid || decoder.hasError())
        return 0;
    // A last line without a closing newline still counts.
    return count + (lineHasText ? 1 : 0);
}

// Dated entries come before undated ones, and two undated entries compare equal. The stable sort
// then keeps them in insertion order: Ollama records first, then Mac records, each in file order.
bool newerFirst(const AdapterEntry &a, const AdapterEntry &b)
{
    if (!a.trainingDate || !b.trainingDate)
        return a.trainingDate.has_value() && !b.trainingDate.has_value();
    return *a.trainingDate > *b.trainingDate;
}

} // namespace

QString AdapterEntry::laneRawValue(Lane lane)
{
    // Any lane other than mac maps to "zode1".
    return lane == Lane::mac ? QStringLiteral("mac") : QStringLiteral("zode1");
}

const QStringList DesignerAdapterStatusService::evaluatedAgents{
    QStringLiteral("designer"), QStringLiteral("reviewer"), QStringLiteral("builder"), QStringLiteral("companion")};

DesignerAdapterStatusService::DesignerAdapterStatusService(Clock clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
    refresh();
}

QString DesignerAdapterStatusService::adaptersDir()
{
    return trainingRoot() + QStringLiteral("/adapters");
}

QString DesignerAdapterStatusService::learningDir()
{
    return trainingRoot() + QStringLiteral("/learning");
}

QString DesignerAdapterStatusService::evalDir()
{
    return trainingRoot() + QStringLiteral("/eval");
}

QDateTime DesignerAdapterStatusService::now() const
{
    // Without an injected clock the current UTC time is used; tests pass a clock to fix "now".
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QVariantMap DesignerAdapterStatusService::perChildEvalScoreMap() const
{
    QVariantMap map;
    // Copies into a QVariantMap so the hash can be exposed as a property to QML.
    for (auto it = m_evalScores.cbegin(); it != m_evalScores.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantMap DesignerAdapterStatusService::perChildEvalDateMap() const
{
    QVariantMap map;
    for (auto it = m_evalDates.cbegin(); it != m_evalDates.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void DesignerAdapterStatusService::refresh()
{
    readPerChildEvals();
    // When the folder cannot be listed, the capture count is not started, so the sample count from
    // the last count stays. The records and the recent list are still read, so the counts and list
    // stay current.
    if (!readAdapterFolder()) {
        // The label stays plain while the folder is missing, whatever the records say.
        m_folderReadable = false;
        m_adapterCount = 0;
        m_latestAdapterDate.reset();
        m_statusLabel = noTrainingYet;
        readInstalledAdapters();
        readMacAdapters();
        rebuildRecentlyDiscovered();
        emit statusChanged();
        return;
    }
    m_folderReadable = true;
    // Not awaited: the coroutine runs until its worker call suspends and finishes later, so the
    // label set below uses the previous sample count until the count lands.
    countRecentCaptures();
    readInstalledAdapters();
    readMacAdapters();
    rebuildRecentlyDiscovered();
    readPerChildEvals();
    // The total counts Ollama and Mac records from the record files, not the `designer-*` entries
    // counted in the folder.
    m_statusLabel = labelFor(ollamaAdapterCount() + macAdapterCount());
    emit statusChanged();
}

bool DesignerAdapterStatusService::readAdapterFolder()
{
    const QDir folder(adaptersDir());
    // Both existence and readability are checked, so an unreadable folder is treated like a
    // missing one.
    if (!folder.exists() || !QFileInfo(folder.path()).isReadable())
        return false;
    const QFileInfoList entries = folder.entryInfoList(
        {QStringLiteral("designer-*")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int count = 0;
    std::optional<QDateTime> latest;
    for (const QFileInfo &entry : entries) {
        // The name filter ignores letter case; the prefix does not.
        if (!entry.fileName().startsWith(QLatin1String("designer-")))
            continue;
        ++count;
        const QDateTime modified = entry.lastModified();
        if (modified.isValid() && (!latest || modified > *latest))
            latest = modified;
    }
    m_adapterCount = count;
    m_latestAdapterDate = latest;
    return true;
}

QStringList DesignerAdapterStatusService::recentCaptureFiles() const
{
    const QDateTime today = now().toLocalTime();
    QStringList paths;
    // Seven paths: today and the six days before it, newest first.
    for (int offset = 0; offset > -7; --offset) {
        QDateTime day = today.addDays(offset);
        // If moving by whole days gives an invalid time, today is used again, which repeats
        // today's path.
        if (!day.isValid())
            day = today;
        // The file date is the local day's time converted to UTC, so near midnight it can name a
        // different calendar day than the local one.
        const QString date = day.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
        paths << learningDir() + QStringLiteral("/design-sessions-") + date + QStringLiteral(".jsonl");
    }
    return paths;
}

int DesignerAdapterStatusService::countCaptureLines(const QStringList &paths)
{
    int total = 0;
    for (const QString &path : paths)
        total += nonEmptyLines(path);
    return total;
}

QCoro::Task<> DesignerAdapterStatusService::countRecentCaptures()
{
    // The guard detects that the object was destroyed while the worker ran; after that, no member
    // is touched.
    QPointer<DesignerAdapterStatusService> self(this);
    // Each call takes a new generation; a count that finishes after a newer refresh started only
    // lowers the in-progress counter.
    const int generation = ++m_countGeneration;
    ++m_countsUnderWay;
    // The paths are built on the calling thread, and only the static, member-free count runs on
    // the worker.
    auto counting = Worker::run([paths = recentCaptureFiles()] { return countCaptureLines(paths); });
    const int count = co_await counting;
    if (!self)
        co_return;
    --m_countsUnderWay;
    if (generation == m_countGeneration && count != m_trainingSampleCount) {
        m_trainingSampleCount = count;
        // While the folder is missing the label stays plain.
        if (m_folderReadable)
            m_statusLabel = labelFor(ollamaAdapterCount() + macAdapterCount());
        emit statusChanged();
    }
    // Emitted for every count that returns while the object exists, even a stale or unchanged one,
    // so waiters can tell that the count has finished.
    emit capturesCounted();
}

void DesignerAdapterStatusService::readPerChildEvals()
{
    QHash<QString, double> scores;
    QHash<QString, QDateTime> dates;
    // Each agent reads "<agent>-last.json". An agent whose file is missing or not a JSON object is
    // left out of both hashes, and one without a numeric score is left out of the scores only.
    for (const QString &agent : evaluatedAgents) {
        const std::optional<QByteArray> bytes =
            readSmallFile(evalDir() + QLatin1Char('/') + agent + QStringLiteral("-last.json"));
        const std::optional<QJsonObject> object = bytes ? Json::parseObject(*bytes) : std::nullopt;
        if (!object)
            continue;
        if (const std::optional<double> score = Json::toNumber(object->value(QStringLiteral("score"))))
            scores.insert(agent, *score);
        // The fractional "ts" stamp takes priority; the plain "date" day is only used when there
        // is no valid stamp.
        std::optional<QDateTime> date = evaluationStamp(object->value(QStringLiteral("ts")));
        if (!date)
            date = evaluationDay(object->value(QStringLiteral("date")));
        if (date)
            dates.insert(agent, *date);
    }
    // Both hashes are replaced as a whole, so agents whose files have disappeared drop out.
    m_evalScores = scores;
    m_evalDates = dates;
}

void DesignerAdapterStatusService::readInstalledAdapters()
{
    m_ollamaRecords.clear();
    m_activeAdapter.reset();
    // Records are read leniently here: an object without a string "modelName" is skipped, and
    // other fields may be absent.
    const std::optional<QList<QJsonObject>> objects = recordObjects(AdapterInstallerService::installRecordsFileName);
    if (!objects)
        return;
    for (const QJsonObject &object : *objects) {
        const std::optional<QString> name = Json::toString(object.value(QStringLiteral("modelName")));
        if (!name)
            continue;
        m_ollamaRecords.append({*name, recordDate(object.value(QStringLiteral("installedAt"))),
                                Json::toString(object.value(QStringLiteral("sourceDir"))).value_or(QString()),
                                Json::toString(object.value(QStringLiteral("trainingDate"))),
                                Json::toInteger(object.value(QStringLiteral("sampleCount")))});
    }
    // The active adapter is the name of the last record in file order; with no usable record, it
    // stays unset.
    if (!m_ollamaRecords.isEmpty())
        m_activeAdapter = m_ollamaRecords.constLast().name;
}

void DesignerAdapterStatusService::readMacAdapters()
{
    m_macRecords.clear();
    const std::optional<QList<QJsonObject>> objects = recordObjects(AdapterInstallerService::macRecordsFileName);
    if (!objects)
        return;
    for (const QJsonObject &object : *objects) {
        const std::optional<QString> name = Json::toString(object.value(QStringLiteral("model_name")));
        const std::optional<QString> path = Json::toString(object.value(QStringLiteral("adapter_path")));
        // A Mac record needs both a name and a path; the path becomes its id in the recent list.
        if (!name || !path)
            continue;
        m_macRecords.append({*name, Json::toString(object.value(QStringLiteral("training_date"))),
                             Json::toInteger(object.value(QStringLiteral("sample_count"))),
                             Json::toString(object.value(QStringLiteral("base_model"))), *path,
                             recordDate(object.value(QStringLiteral("discovered_at")))});
    }
}

void DesignerAdapterStatusService::rebuildRecentlyDiscovered()
{
    QList<AdapterEntry> entries;
    const auto parsed = [](const std::optional<QString> &text) {
        return text ? Iso8601::parse(*text) : std::nullopt;
    };
    for (const OllamaRecord &record : std::as_const(m_ollamaRecords)) {
        std::optional<QDateTime> date = parsed(record.trainingDate);
        // Ids have the forms "zode1:<name>:<sourceDir>" and "mac:<adapterPath>". The sort date is
        // the parsed training date, or else the install or discovery time.
        entries.append({QStringLiteral("zode1:") + record.name + QLatin1Char(':') + record.sourceDir, record.name,
                        date ? date : record.installedAt, record.trainingDate, record.sampleCount,
                        AdapterEntry::Lane::zode1, record.sourceDir});
    }
    for (const MacRecord &record : std::as_const(m_macRecords)) {
        std::optional<QDateTime> date = parsed(record.trainingDate);
        entries.append({QStringLiteral("mac:") + record.adapterPath, record.name,
                        date ? date : record.discoveredAt, record.trainingDate, record.sampleCount,
                        AdapterEntry::Lane::mac, record.adapterPath});
    }
    std::stable_sort(entries.begin(), entries.end(), newerFirst);
    // Only the newest `recentLimit` (12) entries are kept.
    if (entries.size() > recentLimit)
        entries.resize(recentLimit);
    m_recentlyDiscovered = entries;
}

std::optional<QDateTime> DesignerAdapterStatusService::mostRecentTrainingDate() const
{
    std::optional<QDateTime> latest;
    // Looks only at the kept recent entries, whose dates may be install or discovery times
    // standing in for a training date.
    for (const AdapterEntry &entry : m_recentlyDiscovered) {
        if (entry.trainingDate && (!latest || *entry.trainingDate > *latest))
            latest = entry.trainingDate;
    }
    return latest;
}

QString DesignerAdapterStatusService::labelFor(int total) const
{
    const auto relative = [this](const std::optional<QDateTime> &date) {
        return date ? RelativeTimePhrase::text(*date, now()) : QStringLiteral("—");
    };
    // The first matching case wins. With the on-device model available, the label is always
    // ACTIVE. Otherwise, an active adapter with a total of 1 names it ("Designer · ACTIVE · x"),
    // and one with a total of 3 gives "Designer · ACTIVE · 3 trained". Without one, a total of 2
    // gives "Designer · trained 2 adapters · last <relative date>". After that come the folder
    // date, pending captures and the designer's evaluation tier.
    if (m_appleAIAvailable && total == 0)
        return QStringLiteral("Designer · ACTIVE · ") + OnDeviceModelName::inSentence;
    if (m_appleAIAvailable)
        return QStringLiteral("Designer · ACTIVE · ") + OnDeviceModelName::inSentence + QStringLiteral(" + trained adapter");
    if (m_activeAdapter && total < 2)
        return QStringLiteral("Designer · ACTIVE · ") + *m_activeAdapter;
    if (m_activeAdapter)
        return QStringLiteral("Designer · ACTIVE · %1 trained").arg(total);
    if (total >= 1)
        return QStringLiteral("Designer · trained %1 %2 · last ")
                   .arg(QString::number(total), total == 1 ? QStringLiteral("adapter") : QStringLiteral("adapters"))
               + relative(mostRecentTrainingDate());
    if (m_latestAdapterDate)
        return QStringLiteral("Designer · trained on %1 · ").arg(m_trainingSampleCount) + relative(m_latestAdapterDate);
    if (m_trainingSampleCount >= 1)
        return QStringLiteral("Designer · %1 captures pending training").arg(m_trainingSampleCount);
    // Only the designer's own score is shown here, for example 0.7 as "Tier 2 · 0.70".
    if (const auto score = m_evalScores.constFind(QStringLiteral("designer")); score != m_evalScores.cend())
        return QStringLiteral("Designer · Tier %1 · %2")
            .arg(QString::number(tierFor(*score).number), QString::asprintf("%.2f", *score));
    return noTrainingYet;
}

AgentTier DesignerAdapterStatusService::tierFor(std::optional<double> score)
{
    if (!score)
        return {0, QStringLiteral("Untrained"), std::nullopt};
    const double s = *score;
    // Each bound is exclusive, so 0.65 is tier 2 and 0.95 is tier 5; a score below 0 is tier 1.
    if (s < 0.65)
        return {1, QStringLiteral("Apprentice"), score};
    if (s < 0.75)
        return {2, QStringLiteral("Journeyman"), score};
    if (s < 0.85)
        return {3, QStringLiteral("Specialist"), score};
    if (s < 0.95)
        return {4, QStringLiteral("Master"), score};
    return {5, QStringLiteral("State of the Art"), score};
}

AgentTier DesignerAdapterStatusService::tierForAgent(const QString &agent) const
{
    // Scores are stored under the lowercase agent ids, so "Designer" finds "designer".
    const auto score = m_evalScores.constFind(agent.toLower());
    return tierFor(score == m_evalScores.cend() ? std::nullopt : std::optional<double>(*score));
}

void DesignerAdapterStatusService::updateAppleAIState(bool available)
{
    // An unchanged value is ignored, so repeated updates don't re-read every file.
    if (available == m_appleAIAvailable)
        return;
    m_appleAIAvailable = available;
    refresh();
}
