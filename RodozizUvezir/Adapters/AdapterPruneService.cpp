/*
 * Removes older trained-snapshot tags from this machine's Ollama. runOnce finds the `ollama` tool,
 * asks tagsToRemove which catalog tags lie past the newest keepPerAgent of each prefix, and runs
 * `ollama rm` on them one after another. Each removed tag adds estimateSize's guess to a freed
 * total, which summary turns into the text shown. A run that removed anything refreshes the
 * catalog and then posts the pruned notice. m_isPruning is the only guard against overlapping
 * runs, and once set it is cleared on every exit where the service still exists.
 */
#include "AdapterPruneService.h"

#include "OllamaToolRun.h"

#include "Core/NotificationNames.h"
#include "DazerorRuntime/TextOrder.h"
#include "Models/OllamaCatalogService.h"
#include "Models/OllamaTool.h"
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace {

// Decimal gigabytes, used both ways: a memory need of 4.7 becomes 4,700,000,000 bytes, and summary
// divides freed bytes by the same number to get back to 4.7.
constexpr double prunedBytesPerGB = 1'000'000'000.0;
// A memory need this large is no size at all; the name decides instead.
constexpr double largestCountedGB = 1e9;

// Both the listing and the size lookup skip models of any other host, so a remote model with a
// matching name is never removed.
bool isThisMachine(const LLM &model)
{
    return model.host == LLMHost::mac;
}

} // namespace

const QStringList &AdapterPruneService::trainedPrefixes()
{
    // Built once on first use. The order here is the order in which tagsToRemove returns its tags,
    // and so the order of removal.
    static const QStringList prefixes{
        QStringLiteral("rodozizuvezirer-mac-"),   QStringLiteral("dazerorbuilder-mac-"),
        QStringLiteral("dazerorcompanion-mac-"),  QStringLiteral("dazerorreviewer-mac-"),
        QStringLiteral("dazerordata-designer-mac-"),
    };
    return prefixes;
}

AdapterPruneService::AdapterPruneService(QObject *parent)
    : QObject(parent)
{
}

AdapterPruneService::~AdapterPruneService() = default;

void AdapterPruneService::setKeepPerAgent(int keep)
{
    // Only stores the value; no run starts, and the next run uses it.
    if (m_keepPerAgent == keep)
        return;
    m_keepPerAgent = keep;
    emit keepPerAgentChanged();
}

void AdapterPruneService::attach(OllamaCatalogService *catalog)
{
    m_catalog = catalog;
    // The earlier observer is dropped, so attaching twice still gives one run per post.
    QObject::disconnect(m_adapterUpdatedObserver);
    // The run starts once the post has returned, as a task of its own, so a
    // post from within a run meets the one-run guard.
    m_adapterUpdatedObserver = NotificationCenter::shared().addObserver(
        NotificationNames::dazerorTrainedAdapterUpdated, this, [this](const QVariantMap &) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    auto run = runOnce(newAdapterReason);
                    Q_UNUSED(run) // runs on by itself
                },
                Qt::QueuedConnection);
        });
}

QCoro::Task<> AdapterPruneService::runOnce(QString reason)
{
    if (m_isPruning)
        co_return;
    // Each co_await below can outlive the service; after each one, a null `self` ends the
    // coroutine without touching any member.
    QPointer self(this);
    setPruning(true);
    // Null, not empty, so a view that tells them apart sees "no error".
    setLastError(QString());

    const QStringList candidates = toolCandidates();
    const QString tool = OllamaTool::find(candidates);
    // The error names every place searched, and the old summary is cleared so it does not sit
    // beside the error.
    if (tool.isEmpty()) {
        setLastError(QStringLiteral("ollama CLI not found at ") + OllamaToolRun::places(candidates)
                     + QStringLiteral(" — install Ollama first"));
        setLastPruneSummary(QString());
        setPruning(false);
        co_return;
    }
    // Without a catalog, or with nothing listed, the run ends quietly and the previous summary
    // stays.
    if (!m_catalog || m_catalog->discoveredLLMs().isEmpty()) {
        setPruning(false);
        co_return;
    }
    // Tags are chosen once, from the list as it stands now; removals during the loop do not change
    // it.
    const QStringList tags = tagsToRemove(m_catalog->discoveredLLMs(), m_keepPerAgent);
    if (tags.isEmpty()) {
        setLastPruneSummary(QString());
        setPruning(false);
        co_return;
    }

    int removed = 0;
    qint64 freedBytes = 0;
    for (const QString &tag : tags) {
        // Sized before removal, while the tag is still listed. If the catalog went away during an
        // earlier await, the empty list makes the guess go by name alone.
        const qint64 size = estimateSize(tag, m_catalog ? m_catalog->discoveredLLMs() : QList<LLM>());
        auto remove = runOllamaRm(tool, tag);
        // One removal at a time. A failed tag is neither counted nor reported on its own.
        const bool succeeded = co_await remove;
        if (!self)
            co_return;
        if (succeeded) {
            ++removed;
            freedBytes += size;
        }
    }
    // Partial success is not an error: with 3 tags and 1 removed, the summary reads "Pruned 1 old
    // training snapshot", and no error is set.
    if (removed == 0) {
        setLastError(QStringLiteral("ollama rm failed for all %1 tags").arg(tags.size()));
        setPruning(false);
        co_return;
    }

    setLastPruneSummary(summary(removed, freedBytes));
    setLastPruneAt(QDateTime::currentDateTimeUtc());
    // The refresh is awaited before the post, so listeners read a catalog that no longer lists the
    // removed tags.
    if (QPointer catalog = m_catalog) {
        auto refresh = catalog->refresh();
        co_await refresh;
        if (!self)
            co_return;
    }
    NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned,
                                      {{QStringLiteral("deleted"), removed},
                                       {QStringLiteral("freedBytes"), freedBytes},
                                       {QStringLiteral("reason"), reason}});
    if (self)
        setPruning(false);
}

// Per prefix, the mac models whose lower-cased name starts with it and that carry a ":" tag are
// sorted greatest first and stable, so equal names keep catalog order. The first `keep` are then
// skipped. With keep 2 and tags ":1", ":2", ":3", if TextOrder ranks ":3" highest, only ":1" is
// removed. A negative keep counts as 0 and removes all. No prefix begins another, so a catalog
// entry lands under one prefix at most.
QStringList AdapterPruneService::tagsToRemove(const QList<LLM> &models, int keep)
{
    QStringList tags;
    for (const QString &prefix : trainedPrefixes()) {
        QStringList names;
        for (const LLM &model : models) {
            if (isThisMachine(model) && model.name.toLower().startsWith(prefix) && model.name.contains(QLatin1Char(':')))
                names.append(model.name);
        }
        std::stable_sort(names.begin(), names.end(),
                         [](const QString &a, const QString &b) { return Dazeror::TextOrder::less(b, a); });
        tags += names.mid(std::max(keep, 0));
    }
    return tags;
}

// The name must match exactly, in letter case too. The first mac entry found decides.
qint64 AdapterPruneService::estimateSize(const QString &tag, const QList<LLM> &models)
{
    const auto listed = std::find_if(models.cbegin(), models.cend(),
                                     [&tag](const LLM &model) { return isThisMachine(model) && model.name == tag; });
    if (listed != models.cend() && listed->requiredMemoryGB) {
        const double gigabytes = *listed->requiredMemoryGB;
        // Written so that a need that is not a number falls through too.
        if (gigabytes > 0 && gigabytes < largestCountedGB)
            return qint64(gigabytes * prunedBytesPerGB);
    }
    const QString lowered = tag.toLower();
    // Example: "rodozizuvezirer-mac-x:14b" with no usable memory need counts 9,000,000,000 bytes.
    // Without ":14b" it counts 500,000,000 if the name starts with "dazeror", else 100,000,000.
    if (lowered.contains(QLatin1String(":14b")))
        return 9'000'000'000;
    if (lowered.startsWith(QLatin1String("dazeror")))
        return 500'000'000;
    return 100'000'000;
}

QString AdapterPruneService::summary(int count, qint64 freedBytes)
{
    // The plural "s" is dropped only for a count of 1. Freed bytes show to one decimal:
    // 4,650,000,000 bytes reads "4.7 GB".
    return QStringLiteral("Pruned %1 old training snapshot%2 · freed %3 GB")
        .arg(QString::number(count), count == 1 ? QString() : QStringLiteral("s"),
             QString::asprintf("%.1f", double(freedBytes) / prunedBytesPerGB));
}

QCoro::Task<bool> AdapterPruneService::runOllamaRm(QString tool, QString tag)
{
    // The deadline is the test seam's value or 60 seconds; a removal that runs past it counts as
    // failed.
    Process::Options options = OllamaToolRun::options(m_removeDeadline);
    options.discardStandardError = true;
    auto remove = Process::run(tool, {QStringLiteral("rm"), tag}, options);
    const Process::Result result = co_await remove;
    co_return result.succeeded();
}

QStringList AdapterPruneService::toolCandidates() const
{
    // Paths set for tests replace OllamaTool's own list.
    return m_toolCandidates.value_or(OllamaTool::candidates());
}

void AdapterPruneService::setPruning(bool pruning)
{
    if (m_isPruning == pruning)
        return;
    m_isPruning = pruning;
    emit isPruningChanged();
}

void AdapterPruneService::setLastPruneAt(const QDateTime &at)
{
    // Always notifies, even for the same time.
    m_lastPruneAt = at;
    emit lastPruneAtChanged();
}

void AdapterPruneService::setLastPruneSummary(const QString &summary)
{
    // QString's == counts null and empty as equal, so nullness is compared too; a change between
    // them still notifies.
    if (m_lastPruneSummary == summary && m_lastPruneSummary.isNull() == summary.isNull())
        return;
    m_lastPruneSummary = summary;
    emit lastPruneSummaryChanged();
}

void AdapterPruneService::setLastError(const QString &error)
{
    if (m_lastError == error && m_lastError.isNull() == error.isNull())
        return;
    m_lastError = error;
    emit lastErrorChanged();
}
