// How long the on-device model (a chat model of this machine's Ollama) takes
// to revise a 6 KB design the way the designer/critic loop asks it to. The
// Ollama catalog's listing picks the model as in the studio; each run sends
// the loop's revision prompt and reports its seconds, the reply's length and
// whether the reply held a design. Only the endpoint table's ollamaMac is
// contacted. Generations get ten minutes here, so a slow run is still
// measured; the studio gives them two.
//   build-test/benchmarks/bin/bench_OnDeviceRevision [runs]

#include "DesignProjects/CriticIssue.h"
#include "DesignProjects/DesignLoop.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/ModelCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/OllamaOnDeviceModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype designBytes = 6 * 1024;

// A landing page of repeated feature cards, cut after the card that passes 6 KB.
QString sixKilobyteDesign()
{
    QString html = QStringLiteral("<main class=\"page\">\n<header class=\"hero\"><h1>Ledger</h1>"
                                  "<p>Small-cap trades, calmly tracked.</p><button>Start</button></header>\n"
                                  "<section class=\"features\">\n");
    for (int card = 1; html.toUtf8().size() < designBytes; ++card) {
        html += QStringLiteral("<article class=\"card\" style=\"padding: 16px; color: #777; background: #fafafa\">"
                               "<h3>Feature %1</h3><p>Every position, its cost basis and its drift from plan, "
                               "refreshed as the market moves.</p><a href=\"#f%1\">More</a></article>\n")
                    .arg(card);
    }
    return html + QStringLiteral("</section>\n<footer><small>© Ledger</small></footer>\n</main>");
}

QList<CriticIssue> findings()
{
    using Severity = CriticIssue::Severity;
    using Category = CriticIssue::Category;
    return {
        {QUuid::createUuid(), QStringLiteral(".card p"), Severity::warning, Category::accessibility,
         QStringLiteral("Body text #777 on #fafafa is below 4.5:1."), QStringLiteral("Use the text token.")},
        {QUuid::createUuid(), QStringLiteral(".hero button"), Severity::warning, Category::hierarchy,
         QStringLiteral("The call to action does not stand out."), QStringLiteral("Use the accent token.")},
        {QUuid::createUuid(), QStringLiteral(".card"), Severity::info, Category::layout,
         QStringLiteral("Raw pixel padding."), QStringLiteral("Use the spacing tokens.")},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    // This machine's listing alone, as the catalog reads it; the LAN hosts stay unasked.
    const OllamaCatalogService::Host thisMachine = OllamaCatalogService::hosts().constFirst();
    const OllamaCatalogService::ProbeResult listing =
        QCoro::waitFor(OllamaCatalogService::probeHost(thisMachine, ModelCatalogService()));
    OllamaOnDeviceModel model(std::chrono::minutes(10));
    model.localServerListed(OllamaCatalogService::installed(
        listing.reachable ? std::optional(listing.listed) : std::nullopt));
    if (!model.availability().isAvailable) {
        std::printf("on-device model unavailable: %s\n",
                    qPrintable(AppleIntelligenceService::reasonText(model.availability().reason)));
        return EXIT_SUCCESS;
    }

    const QString design = sixKilobyteDesign();
    const QString prompt = DesignLoop::revisionPrompt(QStringLiteral("a calm landing page for a trading ledger"),
                                                      design, findings());
    std::printf("model: %s\ndesign: %d bytes, prompt: %d characters\n", qPrintable(model.modelInUse()),
                int(design.toUtf8().size()), int(prompt.size()));
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const SystemLanguageModel::Reply reply = QCoro::waitFor(model.respond(prompt, DesignLoop::revisionSystem));
        const double seconds = double(clock.elapsed()) / 1000.0;
        if (!reply.succeeded()) {
            std::printf("run %d: %.1f s, failed: %s\n", run, seconds, qPrintable(reply.errorDescription));
            continue;
        }
        const std::optional<QString> revised = DesignLoop::designFromAnswer(*reply.content);
        std::printf("run %d: %.1f s, %d characters, %s\n", run, seconds, int(reply.content->size()),
                    revised ? "a revised design" : "no design");
    }
    return EXIT_SUCCESS;
}
