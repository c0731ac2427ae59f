/*
 * Keeps each agent's chosen brain tier, persisted in user defaults, and downloads a missing local
 * model with "ollama pull", publishing per-agent progress, status and error texts for screens.
 * select() records the choice and starts a pull when the option's model is not installed; each
 * pull is a QProcess keyed by agent id whose stdout feeds progress, whose stderr head is kept for
 * the failure text, and whose end goes through finishPull() or failPull(), both of which call
 * forgetPull(). Installation checks read the attached catalog, which is refreshed after each
 * successful pull.
 */
#include "BrainDownloadManager.h"

#include "BrainCatalog.h"
#include "OllamaCatalogService.h"
#include "OllamaTool.h"

#include "Core/StandardAgents.h"
#include "Platform/Graphemes.h"
#include "Platform/UserDefaults.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>

namespace {

using Tier = BrainOption::Tier;

// Enough for the first 160 characters of any text; the rest is drained and dropped.
constexpr qsizetype errorBytesKept = 4096;

// Only public standard agents are read; a stored value that is not a string or not a known tier
// raw value is skipped, so that agent falls back to the recommendation.
QHash<QString, Tier> loadSelections()
{
    QHash<QString, Tier> loaded;
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &agentID : StandardAgents::publicIDs()) {
        const QVariant stored = defaults.value(BrainDownloadManager::defaultsKeyPrefix + agentID);
        if (stored.typeId() != QMetaType::QString)
            continue;
        if (const std::optional<Tier> tier = BrainOption::tierFromRawValue(stored.toString()))
            loaded.insert(agentID, *tier);
    }
    return loaded;
}

template<typename T>
QVariantMap forScreens(const QHash<QString, T> &map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), QVariant::fromValue(it.value()));
    return result;
}

// The last non-empty piece between line breaks, where the tool redraws its
// progress with carriage returns and ends lines with line feeds.
QString latestLine(const QStringList &pieces)
{
    // Example: "pulling 40%\rpulling 41%\n" splits into "pulling 40%", "pulling 41%" and "", and
    // the last non-empty piece is "pulling 41%".
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        if (!it->isEmpty())
            return *it;
    }
    return {};
}

} // namespace

BrainDownloadManager::BrainDownloadManager(QObject *parent)
    : QObject(parent)
    , m_selections(loadSelections())
{
}

BrainDownloadManager::~BrainDownloadManager()
{
    // The processes die with their parent; their last signals must not reach
    // a half-destroyed manager.
    for (const Pull &pull : std::as_const(m_pulls))
        pull.process->disconnect(this);
}

void BrainDownloadManager::attach(OllamaCatalogService *catalog)
{
    m_catalog = catalog;
}

BrainDownloadManager::Tier BrainDownloadManager::effectiveTier(const QString &agentID) const
{
    // A stored selection wins; otherwise the memory-based recommendation, which is not stored.
    if (const auto found = m_selections.constFind(agentID); found != m_selections.cend())
        return *found;
    return BrainCatalog::recommended(agentID).tier;
}

bool BrainDownloadManager::catalogContains(const QString &modelName) const
{
    if (!m_catalog)
        return false;
    const QList<LLM> &models = m_catalog->discoveredLLMs();
    // Only models on the mac host count, and the name must match exactly, case included.
    return std::any_of(models.cbegin(), models.cend(),
                       [&](const LLM &model) { return model.host == LLMHost::mac && model.name == modelName; });
}

bool BrainDownloadManager::isInstalled(const BrainOption &option) const
{
    // Cloud and bundled need no download and always count as installed; without an attached
    // catalog the local tiers count as missing.
    switch (option.tier) {
    case Tier::cloud:
    case Tier::bundled:
        return true;
    case Tier::full:
        return catalogContains(option.modelNameText());
    case Tier::partial:
        break;
    }
    if (!m_catalog)
        return false;
    const QString prefix = option.modelNameText();
    const QList<LLM> &models = m_catalog->discoveredLLMs();
    // An empty prefix never counts as installed.
    return !prefix.isEmpty() && std::any_of(models.cbegin(), models.cend(), [&](const LLM &model) {
        return model.host == LLMHost::mac && model.name.toLower().startsWith(prefix);
    });
}

std::optional<BrainDownloadManager::Tier> BrainDownloadManager::pullingTier(const QString &agentID) const
{
    const auto found = m_pulls.constFind(agentID);
    return found == m_pulls.cend() ? std::nullopt : std::optional<Tier>(found->tier);
}

void BrainDownloadManager::select(const BrainOption &option)
{
    // The choice is stored and signalled before any download starts, and the old error is cleared,
    // so a failure of this pull shows on its own.
    m_selections.insert(option.agentID, option.tier);
    emit selectionsChanged();
    UserDefaults::standard().setValue(defaultsKeyPrefix + option.agentID, BrainOption::rawValue(option.tier));
    setError(option.agentID, std::nullopt);

    // Options without a model name are never downloaded, even when not installed.
    if (!isInstalled(option) && option.modelName) {
        // The running pull already reports into this agent's entries.
        if (!isPulling(option.agentID)) {
            startDownload(*option.modelName, option.agentID);
            // startDownload() records every pull as full, so the real tier is written here; if the
            // tool was not found no pull exists and nothing is set.
            if (const auto pull = m_pulls.find(option.agentID); pull != m_pulls.end())
                pull->tier = option.tier;
        }
        return;
    }
    setStatus(option.agentID, QStringLiteral("Selected · ") + option.label);
}

void BrainDownloadManager::startDownload(const QString &modelName, const QString &agentID)
{
    setStatus(agentID, QStringLiteral("Starting download · ") + modelName + QStringLiteral("…"));
    // A small nonzero value marks the download as started before the tool reports any percentage.
    setProgress(agentID, 0.01);

    const QString tool = OllamaTool::find();
    if (tool.isEmpty()) {
        setError(agentID, OllamaTool::notFoundText());
        setStatus(agentID, std::nullopt);
        setProgress(agentID, std::nullopt);
        return;
    }

    auto *process = new QProcess(this);
    process->setProgram(tool);
    process->setArguments({QStringLiteral("pull"), modelName});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QDir::homePath());
    process->setProcessEnvironment(environment);
    // Each pull gets its own stateful UTF-8 decoder, held by shared pointer so the Pull entry can
    // be copied while the decoder keeps the bytes of a character split between reads.
    m_pulls.insert(agentID, Pull{process, modelName, Tier::full, {}, {},
                                 std::make_shared<QStringDecoder>(QStringDecoder::Utf8)});

    // The handlers capture the agent id, not the Pull, and look the pull up again, so they do
    // nothing once it is forgotten.
    connect(process, &QProcess::readyReadStandardOutput, this, [this, agentID] { readOutput(agentID); });
    connect(process, &QProcess::readyReadStandardError, this, [this, agentID] { readErrors(agentID); });
    connect(process, &QProcess::finished, this, [this, agentID](int exitCode) { finishPull(agentID, exitCode); });
    connect(process, &QProcess::errorOccurred, this, [this, agentID, process](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by finished, which finishPull() handles.
        if (error == QProcess::FailedToStart)
            failPull(agentID, QStringLiteral("Could not start ollama pull: ") + process->errorString());
    });
    process->start();
}

void BrainDownloadManager::readOutput(const QString &agentID)
{
    const auto found = m_pulls.find(agentID);
    if (found == m_pulls.end())
        return;
    QStringDecoder &decoder = *found->outputDecoder;
    const QString text = decoder.decode(found->process->readAllStandardOutput());
    if (decoder.hasError()) {
        // The chunk is dropped, and the next one starts afresh.
        decoder.resetState();
        return;
    }
    if (text.isEmpty())
        return;
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    // The unfinished tail of the previous read is put in front, so a line split across reads is
    // parsed whole.
    const QStringList pieces = (found->outputTail + text).split(lineBreak);
    // Only the unfinished piece is kept; a multi-gigabyte pull writes a lot.
    found->outputTail = pieces.last();

    const ProgressLine parsed = parseOllamaProgressLine(latestLine(pieces));
    // A line without a percentage leaves both progress and status as they were.
    if (!parsed.percent)
        return;
    setProgress(agentID, parsed.percent);
    if (parsed.label)
        setStatus(agentID, parsed.label);
}

void BrainDownloadManager::readErrors(const QString &agentID)
{
    const auto found = m_pulls.find(agentID);
    if (found == m_pulls.end())
        return;
    // Drained as it comes, so a chatty tool never stalls on a full pipe.
    const QByteArray chunk = found->process->readAllStandardError();
    // Keeps at most errorBytesKept bytes of stderr: once the head is full, left(0) adds nothing.
    found->errorHead += chunk.left(std::max<qsizetype>(0, errorBytesKept - found->errorHead.size()));
}

void BrainDownloadManager::finishPull(const QString &agentID, int exitCode)
{
    const auto found = m_pulls.find(agentID);
    if (found == m_pulls.end())
        return;
    QProcess *process = found->process;
    // Remaining stdout is read and discarded; remaining stderr goes into the head before it is
    // decoded.
    process->readAllStandardOutput();
    readErrors(agentID);
    // Success needs both a normal exit and exit code 0; a crash fails whatever the code.
    const bool succeeded = process->exitStatus() == QProcess::NormalExit && exitCode == 0;
    const QString modelName = found->modelName;
    // A head cut inside a character still decodes: the decoder keeps the
    // unfinished bytes to itself.
    const QString errorText = Utf8::decoded(found->errorHead).value_or(QString());
    // The pull is forgotten before the setters run, so anything reacting to their signals already
    // sees no pull for the agent.
    forgetPull(agentID);

    setProgress(agentID, std::nullopt);
    if (!succeeded) {
        // The tool's message is cut to failureTextLength graphemes so a long stderr head stays one
        // short line.
        setError(agentID, QStringLiteral("Download failed (exit %1): ").arg(exitCode)
                              + Graphemes::left(errorText, failureTextLength));
        setStatus(agentID, std::nullopt);
        return;
    }
    setStatus(agentID, QStringLiteral("Downloaded · ") + modelName);
    // Refreshing the catalog lets isInstalled() see the new model.
    if (m_catalog)
        m_catalog->startRefresh();
}

void BrainDownloadManager::failPull(const QString &agentID, const QString &message)
{
    // A pull already forgotten, for example by finishPull(), is left alone.
    if (!m_pulls.contains(agentID))
        return;
    forgetPull(agentID);
    setError(agentID, message);
    setStatus(agentID, std::nullopt);
    setProgress(agentID, std::nullopt);
}

void BrainDownloadManager::forgetPull(const QString &agentID)
{
    const Pull pull = m_pulls.take(agentID);
    // Disconnecting first stops late signals from reaching the handlers; deleteLater() defers
    // deletion because this may run inside one of the process's own signals.
    pull.process->disconnect(this);
    pull.process->deleteLater();
}

BrainDownloadManager::ProgressLine BrainDownloadManager::parseOllamaProgressLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString label = Graphemes::left(trimmed, labelLength);
    static const QRegularExpression percentage(QStringLiteral("(\\d+)\\s*%"));
    const QRegularExpressionMatch match = percentage.match(trimmed);
    bool isNumber = false;
    // Example: "pulling 45 %" captures "45" and gives 0.45; a line with no match gives no percent
    // but still its label, and digits too long for toLongLong also give no percent.
    const qint64 value = match.hasMatch() ? match.captured(1).toLongLong(&isNumber) : 0;
    if (!isNumber)
        return {std::nullopt, label};
    return {double(value) / 100.0, label};
}

void BrainDownloadManager::setProgress(const QString &agentID, std::optional<double> value)
{
    if (!value) {
        // Removing a missing entry or storing an equal value emits nothing, so repeated progress
        // lines do not flood the screens with change signals.
        if (m_downloadProgress.remove(agentID) == 0)
            return;
    } else {
        const auto found = m_downloadProgress.constFind(agentID);
        if (found != m_downloadProgress.cend() && *found == *value)
            return;
        m_downloadProgress.insert(agentID, *value);
    }
    emit downloadProgressChanged();
}

namespace {
bool replaceEntry(QHash<QString, QString> &map, const QString &key, const std::optional<QString> &text)
{
    // Returns false when nothing would change: the same text already stored, or a removal of an
    // absent key.
    if (text ? map.contains(key) && map.value(key) == *text : !map.contains(key))
        return false;
    if (text)
        map.insert(key, *text);
    else
        map.remove(key);
    return true;
}
} // namespace

void BrainDownloadManager::setStatus(const QString &agentID, std::optional<QString> text)
{
    if (replaceEntry(m_statusMessage, agentID, text))
        emit statusMessageChanged();
}

void BrainDownloadManager::setError(const QString &agentID, std::optional<QString> text)
{
    if (replaceEntry(m_lastError, agentID, text))
        emit lastErrorChanged();
}

QVariantMap BrainDownloadManager::selectionsForScreens() const
{
    QVariantMap result;
    for (auto it = m_selections.cbegin(); it != m_selections.cend(); ++it)
        result.insert(it.key(), BrainOption::rawValue(it.value()));
    return result;
}

QVariantMap BrainDownloadManager::downloadProgressForScreens() const
{
    return forScreens(m_downloadProgress);
}

QVariantMap BrainDownloadManager::statusMessageForScreens() const
{
    return forScreens(m_statusMessage);
}

QVariantMap BrainDownloadManager::lastErrorForScreens() const
{
    return forScreens(m_lastError);
}
