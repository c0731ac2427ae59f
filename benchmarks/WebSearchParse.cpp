// Parse times of the web search's results reader on pages of 2 MiB, the most
// a search reads, shaped to make a backtracking reader go over them again and
// again (unclosed anchors and snippets, tags without an address or a class,
// runs of angles, a tag that never ends), and an ordinary page of repeated
// results for comparison. The goal is under 50 ms for each.

#include "Knowledge/WebSearchService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype pageBytes = 2 * 1024 * 1024;
constexpr int runs = 15;

// `piece` repeated to 2 MiB with `tail` after it.
QString filled(const QString &piece, const QString &tail)
{
    return piece.repeated((pageBytes - tail.size()) / piece.size()) + tail;
}

QString results(int count)
{
    QString page;
    for (int n = 1; n <= count; ++n)
        page += QStringLiteral("<div><a rel=\"nofollow\" class=\"result__a\" href=\"https://site%1.example/\">Result "
                               "<b>%1</b></a><a class=\"result__snippet\" href=\"x\">Snippet &amp; %1</a></div>\n")
                    .arg(n);
    return page;
}

double medianMilliseconds(const QString &page)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const auto parsed = WebSearchService::parseDuckDuckGoHTML(page, 4);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        Q_UNUSED(parsed)
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Each hostile stretch comes first, so the reader must get through it
    // before the four results at the page's end.
    const QString tail = results(4);
    const QList<QPair<const char *, QString>> pages{
        {"unclosed result anchors", filled("<a rel=\"x\" class=\"result__a\" href=\"https://e.org/\">t ", tail)},
        {"unclosed snippets", filled("<a class=\"result__snippet\" href=\"y\">s ", tail)},
        {"result tags without an address", filled("<a class=\"result__a\" x>", tail)},
        {"anchor starts without a class", filled("<a <a x>", tail)},
        {"a run of opening angles", filled("<", tail)},
        {"empty tags", filled("<>", tail)},
        {"a title of opening angles",
         "<a rel=\"x\" class=\"result__a\" href=\"https://e.org/\">" + QString(pageBytes - 64, u'<') + "</a>"},
        {"a title of empty tags",
         "<a rel=\"x\" class=\"result__a\" href=\"https://e.org/\">" + QString("<>").repeated(pageBytes / 4) + "</a>"},
        {"an opening tag that never ends",
         "<a class=\"result__a\" href=\"h\" " + QString("x=\"1\" ").repeated(pageBytes / 6)},
        {"ordinary results", filled(results(1), {})},
    };
    std::printf("%-34s %10s\n", "page of 2 MiB", "median ms");
    for (const auto &[name, page] : pages)
        std::printf("%-34s %10.2f\n", name, medianMilliseconds(page));
    return 0;
}
