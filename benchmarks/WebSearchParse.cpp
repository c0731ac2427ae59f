// Parse times of the web search's results reader on pages of 2 MiB, the most
// a search reads, shaped to make a backtracking reader go over them again and
// again: unclosed result anchors, unclosed snippets, an opening tag that
// never ends, anchor starts without a class, a title of opening angles, and
// an ordinary page of repeated results for comparison. The goal is under
// 50 ms for each.

#include "Knowledge/WebSearchService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype pageBytes = 2 * 1024 * 1024;
constexpr int runs = 15;

QString filled(const QString &lead, const QString &piece)
{
    return lead + piece.repeated((pageBytes - lead.size()) / piece.size());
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
    const QList<QPair<const char *, QString>> pages{
        {"unclosed result anchors", filled(results(4), "<a rel=\"x\" class=\"result__a\" href=\"https://e.org/\">t ")},
        {"unclosed snippets", filled(results(4), "<a class=\"result__snippet\" href=\"y\">s ")},
        {"an opening tag that never ends", filled(results(4) + "<a class=\"result__a\" href=\"h\" ", "x=\"1\" ")},
        {"anchor starts without a class", filled(results(4), "<a <a x>")},
        {"a title of opening angles",
         "<a rel=\"x\" class=\"result__a\" href=\"https://e.org/\">" + QString(pageBytes - 64, u'<') + "</a>"},
        {"ordinary results", filled({}, results(1))},
    };
    std::printf("%-34s %10s\n", "page of 2 MiB", "median ms");
    for (const auto &[name, page] : pages)
        std::printf("%-34s %10.2f\n", name, medianMilliseconds(page));
    return 0;
}
