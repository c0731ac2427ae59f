/*
 * Loads a library of knowledge documents and their search index off the main thread, then installs
 * them on it. refresh settles a plan and queues the load on a one-thread pool; the result is
 * posted back to the application object, where install swaps in the documents, index and counts
 * and then signals. search tries a vector search when the embedder gives a vector for the query
 * and otherwise a keyword search; the per-kind lookups and briefingFor build on it. The file
 * reader is captured into the plan at refresh time, while the clock is called at install time.
 */
#include "BundledKnowledgeService.h"

#include "Core/AppPaths.h"
#include "Knowledge/KnowledgeIndex.h"
#include "Knowledge/KnowledgeLoader.h"
#include "Platform/ResourceBundle.h"
#include "Platform/SentenceEmbedder.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

// The worker's output handed to the main thread: the documents, the index built over them, and the
// load's error, if any.
struct BundledKnowledgeService::LoadResult
{
    QList<Document> documents;
    std::shared_ptr<const KnowledgeIndex> index;
    std::optional<QString> lastError;
};

// Gives "bundled" for a non-overlay document, "user overlay" for an overlay without distilledAt,
// and otherwise "from O · " followed by distilledAt.
QString BundledKnowledgeService::Document::Source::label() const
{
    if (!overlay)
        return QStringLiteral("bundled");
    if (!distilledAt)
        return QStringLiteral("user overlay");
    return QStringLiteral("from O \u00B7 ") + *distilledAt;
}

QString BundledKnowledgeService::Document::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::pattern:
        return QStringLiteral("pattern");
    case Kind::aesthetic:
        return QStringLiteral("aesthetic");
    case Kind::heuristic:
        return QStringLiteral("heuristic");
    }
    // Reached only by a value outside the three listed kinds.
    return {};
}

std::optional<BundledKnowledgeService::Document::Kind>
BundledKnowledgeService::Document::kindFromRawValue(const QString &text)
{
    // The match is exact and case-sensitive, so "Pattern" gives nothing.
    for (const Kind kind : {Kind::pattern, Kind::aesthetic, Kind::heuristic}) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

BundledKnowledgeService::BundledKnowledgeService(QObject *parent)
    : QObject(parent), m_clock(&QDateTime::currentDateTimeUtc), m_reader(&KnowledgeLoader::readWholeFile)
{
    // One thread runs loads one at a time in start order, so their results are posted, and
    // installed, in that same order.
    m_loads.setMaxThreadCount(1);
}

BundledKnowledgeService::BundledKnowledgeService(std::shared_ptr<const SentenceEmbedder> embedder, QObject *parent)
    : BundledKnowledgeService(parent)
{
    // The embedder is set before refresh so the plan built there carries it. The default
    // constructor leaves it empty and starts no load.
    m_embedder = std::move(embedder);
    refresh();
}

// Loads still waiting are dropped; the running one ends before the service goes.
BundledKnowledgeService::~BundledKnowledgeService()
{
    m_loads.clear();
    m_loads.waitForDone();
}

void BundledKnowledgeService::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void BundledKnowledgeService::setFileReader(FileReader reader)
{
    m_reader = std::move(reader);
}

QString BundledKnowledgeService::indexCachePath()
{
    return QDir(AppPaths::appKnowledgeDir()).filePath(QStringLiteral("library-index.sqlite"));
}

// The folders are settled here, on the main thread; the worker gets only values.
void BundledKnowledgeService::refresh()
{
    KnowledgeLoader::Plan plan{ResourceBundle::root(), AppPaths::appKnowledgeDir(), indexCachePath(), m_embedder,
                               m_reader};
    // The service may be destroyed after a load posts its result but before that result arrives;
    // the guarded pointer then drops the result.
    QPointer<BundledKnowledgeService> self(this);
    m_loads.start([plan = std::move(plan), self]() mutable {
        KnowledgeLoader::Library library = KnowledgeLoader::load(plan);
        auto result = std::make_shared<LoadResult>();
        result->index = std::make_shared<const KnowledgeIndex>(library.documents, library.entries);
        result->documents = std::move(library.documents);
        result->lastError = std::move(library.lastError);
        // Posting to the application object with a queued connection runs install on the main
        // thread, whichever thread the load ran on.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (self)
                    self->install(*result);
            },
            Qt::QueuedConnection);
    });
}

// Everything is in place before the first signal, so a slot on any of them
// reads the finished library.
void BundledKnowledgeService::install(const LoadResult &result)
{
    // The counts are rebuilt from scratch on each install; each overlay flag adds 0 or 1 to its
    // kind's overlay count.
    Counts counts;
    for (const Document &document : result.documents) {
        const bool overlay = document.source.overlay;
        switch (document.kind) {
        case Document::Kind::pattern:
            ++counts.patterns;
            counts.overlayPatterns += overlay;
            break;
        case Document::Kind::aesthetic:
            ++counts.aesthetics;
            counts.overlayAesthetics += overlay;
            break;
        case Document::Kind::heuristic:
            ++counts.heuristics;
            counts.overlayHeuristics += overlay;
            break;
        }
    }
    // The previous values are kept so that only changed properties signal; lastRefreshAtChanged
    // fires on every install.
    const Counts before = m_counts;
    const bool wasReady = m_indexReady;
    const std::optional<QString> errorBefore = m_lastError;
    m_documents = result.documents;
    m_index = result.index;
    m_counts = counts;
    m_indexReady = true;
    // A load without an error leaves any earlier error in place; only a new error replaces it.
    if (result.lastError)
        m_lastError = result.lastError;
    m_lastRefreshAt = m_clock();

    if (before.patterns != counts.patterns)
        emit patternsLoadedChanged();
    if (before.aesthetics != counts.aesthetics)
        emit aestheticsLoadedChanged();
    if (before.heuristics != counts.heuristics)
        emit heuristicsLoadedChanged();
    if (before.overlayPatterns != counts.overlayPatterns)
        emit overlayPatternsChanged();
    if (before.overlayAesthetics != counts.overlayAesthetics)
        emit overlayAestheticsChanged();
    if (before.overlayHeuristics != counts.overlayHeuristics)
        emit overlayHeuristicsChanged();
    if (errorBefore != m_lastError)
        emit lastErrorChanged();
    // This signal fires on the first install only, because nothing here sets m_indexReady back to
    // false.
    if (!wasReady)
        emit indexReadyChanged();
    emit lastRefreshAtChanged();
}

QList<BundledKnowledgeService::Hit> BundledKnowledgeService::search(const QString &query, int k,
                                                                    const KindSet &kinds) const
{
    // A k of 0 or less, or no index yet (before the first install), gives an empty list.
    if (k <= 0 || !m_index)
        return {};
    if (m_embedder) {
        // When the embedder gives no vector for the query, the search falls back to keywords.
        if (const std::optional<SentenceEmbedder::Vector> vector = m_embedder->vector(query))
            return m_index->vectorSearch(m_documents, *vector, k, kinds);
    }
    return m_index->keywordSearch(m_documents, query, k, kinds);
}

QList<BundledKnowledgeService::Document> BundledKnowledgeService::documentsOf(Document::Kind kind,
                                                                              const QString &text, int k) const
{
    QList<Document> documents;
    if (k <= 0)
        return documents;
    // The one-element set limits the search to the requested kind.
    for (const Hit &hit : search(text, k, QSet<Document::Kind>{kind}))
        documents.append(hit.document);
    return documents;
}

QList<BundledKnowledgeService::Document> BundledKnowledgeService::patternsFor(const QString &brief, int k) const
{
    return documentsOf(Document::Kind::pattern, brief, k);
}

QList<BundledKnowledgeService::Document> BundledKnowledgeService::aestheticsFor(const QString &mood, int k) const
{
    return documentsOf(Document::Kind::aesthetic, mood, k);
}

QList<BundledKnowledgeService::Document> BundledKnowledgeService::heuristicsFor(const QString &context, int k) const
{
    return documentsOf(Document::Kind::heuristic, context, k);
}

namespace {

QString rawString(const QJsonObject &raw, const char *key)
{
    const QJsonValue value = raw.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QString bullet(const QString &title, const QString &text)
{
    return QStringLiteral("  \u2022 ") + title + QStringLiteral(" \u2014 ") + text;
}

} // namespace

// Asks for up to 5 patterns, 2 aesthetics and 4 heuristics. An empty section is left out, and each
// later heading starts with a blank line. When nothing is found at all, the result is an empty
// string.
QString BundledKnowledgeService::briefingFor(const QString &brief) const
{
    QStringList lines;
    const QList<Document> patterns = patternsFor(brief, 5);
    if (!patterns.isEmpty()) {
        lines << QStringLiteral("RELEVANT PATTERNS (compose from these where applicable):");
        for (const Document &document : patterns) {
            const QJsonValue intent = document.raw.value(QLatin1String("intent"));
            // A pattern's intent is shown when it is a text; otherwise the title stands in.
            lines << bullet(document.title, intent.isString() ? intent.toString() : document.title);
        }
    }
    const QList<Document> aesthetics = aestheticsFor(brief, 2);
    if (!aesthetics.isEmpty()) {
        lines << QStringLiteral("\nSUGGESTED AESTHETICS:");
        for (const Document &document : aesthetics)
            lines << bullet(document.title, rawString(document.raw, "description"));
    }
    const QList<Document> heuristics = heuristicsFor(brief, 4);
    if (!heuristics.isEmpty()) {
        lines << QStringLiteral("\nHEURISTICS TO RESPECT:");
        for (const Document &document : heuristics) {
            // A heuristic shows its rule if that is a text, else its description if that is a
            // text, else its title.
            QString text = rawString(document.raw, "rule");
            if (!document.raw.value(QLatin1String("rule")).isString())
                text = document.raw.value(QLatin1String("description")).isString()
                           ? rawString(document.raw, "description")
                           : document.title;
            lines << bullet(document.title, text);
        }
    }
    return lines.join(u'\n');
}

QVariant BundledKnowledgeService::lastErrorValue() const
{
    // With no error, the result is an invalid QVariant rather than an empty string.
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}

QVariant BundledKnowledgeService::lastRefreshAtValue() const
{
    return m_lastRefreshAt ? QVariant(*m_lastRefreshAt) : QVariant();
}
