// Load and search times of the design-knowledge library at 10,000 documents:
// a cold load (no index cache), a warm load (every file cached), and the
// median and 95th percentile of 1,000 searches by keywords and by sentence
// embeddings. The goal is a median of at most 10 ms for each ranking. Runs in
// a temporary home of its own.

#include "Core/AppPaths.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Platform/ResourceBundle.h"
#include "Platform/SentenceEmbedder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// 2,500 documents in each of the four folders.
constexpr int documentCount = 10000;
// Percentiles below are indexes into these 1,000 sorted times.
constexpr int searchCount = 1000;

// Documents and queries draw from these same 45 words, so searches find hits.
const QStringList vocabulary{
    "hero", "split", "grid", "bento", "card", "navigation", "footer", "pricing", "form", "calm", "bold", "warm",
    "image", "video", "quote", "table", "tile", "menu", "modal", "toast", "badge", "chip", "contrast", "spacing",
    "typography", "motion", "dark", "light", "gradient", "shadow", "border", "radius", "layout", "column", "row",
    "sidebar", "header", "carousel", "testimonial", "feature", "landing", "dashboard", "chart", "filter", "search"};

// Picks with replacement, so a word can repeat within one string.
QString words(QRandomGenerator &random, int count)
{
    QStringList picked;
    for (int n = 0; n < count; ++n)
        picked << vocabulary.at(random.bounded(int(vocabulary.size())));
    return picked.join(u' ');
}

void writeLibrary(const QString &bundle)
{
    // The fixed seed writes the same library on every run.
    QRandomGenerator random(42);
    const QStringList folders{"PatternLibrary/a", "PatternLibrary/b", "AestheticLibrary", "Heuristics"};
    for (int n = 0; n < documentCount; ++n) {
        // The first arg fills %1 and %2, the second fills %3: n = 5 gives
        // bundle/PatternLibrary/b/d5.json.
        const QString path = QStringLiteral("%1/%2/d%3.json").arg(bundle, folders.at(n % folders.size())).arg(n);
        // Creates each folder on its first use; later calls find it already there.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Tags come from splitting a three-word string, so a document can carry the same tag
        // twice.
        file.write(QJsonDocument(QJsonObject{{"id", QStringLiteral("doc-%1").arg(n)},
                                             {"intent", words(random, 8)},
                                             {"use_when", words(random, 6)},
                                             {"tags", QJsonArray::fromStringList(words(random, 3).split(u' '))}})
                       .toJson());
    }
}

// With refresh false nothing is started here; the time runs until the service's next
// lastRefreshAtChanged.
double loadSeconds(BundledKnowledgeService &library, bool refresh)
{
    QEventLoop loop;
    QObject::connect(&library, &BundledKnowledgeService::lastRefreshAtChanged, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (refresh)
        library.refresh();
    loop.exec();
    return double(clock.nsecsElapsed()) / 1e9;
}

void reportSearches(const char *name, const BundledKnowledgeService &library)
{
    // A seed different from the library's gives queries that are reproducible but not copies of
    // document text.
    QRandomGenerator random(7);
    QList<double> times;
    for (int n = 0; n < searchCount; ++n) {
        // Query length cycles 1 to 5 words: n = 0 gives 1 word, n = 4 gives 5, n = 5 gives 1
        // again.
        const QString query = words(random, 1 + n % 5);
        QElapsedTimer clock;
        clock.start();
        const auto hits = library.search(query, 5);
        times << double(clock.nsecsElapsed()) / 1e6;
        Q_UNUSED(hits)
    }
    std::sort(times.begin(), times.end());
    // With 1,000 times, p50 is the sorted entry at index 500 and p95 the one at index 950.
    std::printf("%s search: p50 %.3f ms, p95 %.3f ms\n", name, times.at(times.size() / 2),
                times.at(times.size() * 95 / 100));
}

} // namespace

int main(int argc, char *argv[])
{
    // The temporary home is removed when main returns.
    QTemporaryDir home;
    // Set before QCoreApplication, so every standard location resolves inside the temporary home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    QCoreApplication app(argc, argv);
    const QString bundle = home.filePath(QStringLiteral("bundle"));
    writeLibrary(bundle);
    // Points the service's bundle at the library just written.
    ResourceBundle::setRoot(bundle);
    std::printf("%d documents in %s\n", documentCount, qPrintable(bundle));

    {
        // With an embedder, ranking uses sentence embeddings; the same service is timed cold, then
        // refreshed warm.
        BundledKnowledgeService library(std::make_shared<SentenceEmbedder>());
        std::printf("cold load: %.2f s\n", loadSeconds(library, false));
        std::printf("warm load: %.2f s\n", loadSeconds(library, true));
        std::printf("documents: %d\n", int(library.documents().size()));
        reportSearches("embedding", library);
    }
    {
        // A new service with an empty embedder pointer searches by keywords only.
        BundledKnowledgeService library{std::shared_ptr<const SentenceEmbedder>()};
        std::printf("keyword-only cold load: %.2f s\n", loadSeconds(library, false));
        reportSearches("keyword", library);
    }
    return EXIT_SUCCESS;
}
