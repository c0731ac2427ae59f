#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class KnowledgeIndex;
class SentenceEmbedder;

// The design-knowledge library: pattern, aesthetic and heuristic documents
// from the resource bundle's three libraries and the user's overlay folders,
// the overlay's copy replacing the bundle's. A load runs on a worker of its
// own and the finished library is installed in one main-thread step, so
// searches and observers always see one complete library.
class BundledKnowledgeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int patternsLoaded READ patternsLoaded NOTIFY patternsLoadedChanged)
    Q_PROPERTY(int aestheticsLoaded READ aestheticsLoaded NOTIFY aestheticsLoadedChanged)
    Q_PROPERTY(int heuristicsLoaded READ heuristicsLoaded NOTIFY heuristicsLoadedChanged)
    Q_PROPERTY(int overlayPatterns READ overlayPatterns NOTIFY overlayPatternsChanged)
    Q_PROPERTY(int overlayAesthetics READ overlayAesthetics NOTIFY overlayAestheticsChanged)
    Q_PROPERTY(int overlayHeuristics READ overlayHeuristics NOTIFY overlayHeuristicsChanged)
    Q_PROPERTY(bool indexReady READ indexReady NOTIFY indexReadyChanged)
    // Text, or undefined before the first problem; never cleared.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    // When the last load ended; undefined before.
    Q_PROPERTY(QVariant lastRefreshAt READ lastRefreshAtValue NOTIFY lastRefreshAtChanged)
public:
    struct Document
    {
        enum class Kind { pattern, aesthetic, heuristic };

        struct Source
        {
            bool overlay = false;
            // The item's "distilled_at" text; only overlay documents have one.
            std::optional<QString> distilledAt;

            static Source bundled() { return {}; }
            static Source userOverlay(std::optional<QString> distilledAt) { return {true, std::move(distilledAt)}; }
            // "bundled", "user overlay" or "from O · <distilled_at>".
            QString label() const;
            friend bool operator==(const Source &, const Source &) = default;
        };

        // Title and body first: the chat engine's stand-ins write {title, body}.
        QString title;
        QString body;
        QString id;
        Kind kind = Kind::pattern;
        QStringList tags;
        QJsonObject raw;
        Source source;
        QString version = QStringLiteral("1.0");

        // One document per identifier: equality and hashing look at the id alone.
        friend bool operator==(const Document &a, const Document &b) { return a.id == b.id; }

        static QString rawValue(Kind kind);
        // Exactly "pattern", "aesthetic" or "heuristic".
        static std::optional<Kind> kindFromRawValue(const QString &text);
    };
    struct Hit
    {
        Document document;
        double score = 0;
    };
    // No set means every kind; an empty set means none.
    using KindSet = std::optional<QSet<Document::Kind>>;
    using Clock = std::function<QDateTime()>;
    // Reads one knowledge file; none when it cannot be read. Runs on the load's worker.
    using FileReader = std::function<std::optional<QByteArray>(const QString &path)>;

    // Starts the first load at once. Without an embedder the library ranks by keywords.
    explicit BundledKnowledgeService(std::shared_ptr<const SentenceEmbedder> embedder, QObject *parent = nullptr);
    ~BundledKnowledgeService() override;

    void setClock(Clock clock);
    // Replaces the file reading of later loads.
    void setFileReader(FileReader reader);

    int patternsLoaded() const { return m_counts.patterns; }
    int aestheticsLoaded() const { return m_counts.aesthetics; }
    int heuristicsLoaded() const { return m_counts.heuristics; }
    int overlayPatterns() const { return m_counts.overlayPatterns; }
    int overlayAesthetics() const { return m_counts.overlayAesthetics; }
    int overlayHeuristics() const { return m_counts.overlayHeuristics; }
    virtual bool indexReady() const { return m_indexReady; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QDateTime> &lastRefreshAt() const { return m_lastRefreshAt; }
    // Every document of the last complete load, in library order.
    const QList<Document> &documents() const { return m_documents; }

    // Starts a complete reload and returns at once; reloads run one after another.
    Q_INVOKABLE void refresh();

    // At most `k` hits, best first; none for a `k` of 0 or less.
    virtual QList<Hit> search(const QString &query, int k, const KindSet &kinds = std::nullopt) const;
    virtual QList<Document> patternsFor(const QString &brief, int k) const;
    virtual QList<Document> aestheticsFor(const QString &mood, int k) const;
    virtual QList<Document> heuristicsFor(const QString &context, int k) const;
    // The prompt block of the best patterns, aesthetics and heuristics; "" when none.
    QString briefingFor(const QString &brief) const;

    // "library-index.sqlite" in the overlay root.
    static QString indexCachePath();

signals:
    void patternsLoadedChanged();
    void aestheticsLoadedChanged();
    void heuristicsLoadedChanged();
    void overlayPatternsChanged();
    void overlayAestheticsChanged();
    void overlayHeuristicsChanged();
    void indexReadyChanged();
    void lastErrorChanged();
    void lastRefreshAtChanged();

protected:
    // For stand-ins of the library: loads nothing.
    explicit BundledKnowledgeService(QObject *parent = nullptr);

private:
    struct Counts
    {
        int patterns = 0;
        int aesthetics = 0;
        int heuristics = 0;
        int overlayPatterns = 0;
        int overlayAesthetics = 0;
        int overlayHeuristics = 0;
        friend bool operator==(const Counts &, const Counts &) = default;
    };
    struct LoadResult;

    void install(const LoadResult &result);
    QList<Document> documentsOf(Document::Kind kind, const QString &text, int k) const;
    QVariant lastErrorValue() const;
    QVariant lastRefreshAtValue() const;

    std::shared_ptr<const SentenceEmbedder> m_embedder;
    Clock m_clock;
    FileReader m_reader;
    QList<Document> m_documents;
    std::shared_ptr<const KnowledgeIndex> m_index;
    Counts m_counts;
    bool m_indexReady = false;
    std::optional<QString> m_lastError;
    std::optional<QDateTime> m_lastRefreshAt;
    // One worker: loads run one after another. Last, so it goes first and
    // waits for a running load before the rest of the service goes.
    QThreadPool m_loads;
};

inline size_t qHash(BundledKnowledgeService::Document::Kind kind, size_t seed = 0)
{
    return ::qHash(int(kind), seed);
}

inline size_t qHash(const BundledKnowledgeService::Document &document, size_t seed = 0)
{
    return ::qHash(document.id, seed);
}
