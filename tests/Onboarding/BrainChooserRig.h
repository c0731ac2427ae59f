#pragma once

#include "OnboardingFixture.h"

#include "Models/CatalogFixture.h"
#include "support/ByteSizes.h"
#include "support/ChatPartnerFakes.h"
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Models/ModelCatalogService.h"
#include "Models/ModelInstallerService.h"
#include "Models/OllamaCatalogService.h"
#include "Onboarding/BrainChooserModel.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>

namespace Onboarding {

// The installer with a way to set records no tool output leads to.
class RecordingInstaller : public ModelInstallerService
{
public:
    using ModelInstallerService::store;
    void setState(const QString &modelID, const InstallState &state, const QStringList &log = {})
    {
        store({modelID, state, log, QDateTime::currentDateTimeUtc()});
    }
};

// A starter of the seed catalogs: tier index, model id, name, size, RAM, headroom.
inline QJsonObject starter(int tierIndex, const QString &modelID, const QString &name, double sizeGB, int ramGB,
                           int headroomGB, const QString &blurb = QStringLiteral("A brain."))
{
    return {{"tier", QStringLiteral("t%1").arg(tierIndex)},
            {"tier_index", tierIndex},
            {"model_id", modelID},
            {"display_name", name},
            {"size_gb", sizeGB},
            {"recommended_for_ram_gb", ramGB},
            {"headroom_required_gb", headroomGB},
            {"quantization", "Q4_K_M"},
            {"blurb", blurb}};
}

// Three rungs: at 24 GB the maximum is an upgrade of the recommended one, at
// 17 it is the same tier, at 4 nothing fits.
inline QJsonArray threeStarters()
{
    return {starter(0, "llama3.2:3b", "Llama 3.2 3B", 2.0, 8, 4),
            starter(1, "qwen2.5:7b", "Qwen 2.5 7B", 4.7, 16, 6),
            starter(2, "qwen2.5:14b", "Qwen 2.5 14B", 9.0, 32, 8)};
}

inline QByteArray catalogOf(const QJsonArray &starters)
{
    return QJsonDocument(QJsonObject{{"_meta", QJsonObject{{"version", "9999.99.99"}}},
                                     {"entries", QJsonArray()},
                                     {"brain_starters", starters}})
        .toJson();
}

// The chooser's real services on the temporary home: the catalog from a seed
// file (a cached copy newer than the bundle's, so the bundle's icons stay), the installer with plenty of disk and Ollama's port closed, the
// profile store, and a profiler whose budgets the test sets.
struct ChooserServices
{
    explicit ChooserServices(const QJsonArray &starters = threeStarters())
    {
        AppPaths::ensureAppSupport();
        writeFile(CatalogFixture::cachePath(), catalogOf(starters));
        catalog = std::make_unique<ModelCatalogService>();
        installer = std::make_unique<RecordingInstaller>();
        installer->setFreeDiskSource([] { return std::optional<qint64>(1000 * GiB); });
        installer->setToolCandidates({});
    }

    void setMacBudget(std::optional<double> totalGB)
    {
        hardware.current.clear();
        if (totalGB)
            hardware.current.insert(LLMHost::mac, {LLMHost::mac, "this machine", true, *totalGB, 0, false, false});
        emit hardware.budgetsChanged();
    }

    void wire(BrainChooserModel &model)
    {
        model.setProfileStore(&store);
        model.setModelCatalog(catalog.get());
        model.setModelInstaller(installer.get());
        model.setHardware(&hardware);
        model.setOllamaCatalog(&ollamaCatalog);
    }

    void expose()
    {
        QmlEnvironment::expose(store, "ProfileStore");
        QmlEnvironment::expose(*catalog, "ModelCatalogService");
        QmlEnvironment::expose(static_cast<ModelInstallerService &>(*installer), "ModelInstallerService");
        QmlEnvironment::expose(static_cast<HardwareProfiler &>(hardware), "HardwareProfiler");
        QmlEnvironment::expose(ollamaCatalog, "OllamaCatalogService");
    }

    ~ChooserServices() { CatalogFixture::removeCache(); }

    ProfileStore store;
    std::unique_ptr<ModelCatalogService> catalog;
    std::unique_ptr<RecordingInstaller> installer;
    FakeHardwareProfiler hardware;
    // What this machine's server lists; empty until refreshed.
    OllamaCatalogService ollamaCatalog;
};

// This machine's Ollama answering its model list.
struct AnsweringOllama
{
    explicit AnsweringOllama(const QStringList &models = {})
    {
        QJsonArray listed;
        for (const QString &name : models)
            listed.append(QJsonObject{{"name", name}, {"modified_at", "2026-12-01T12:00:00Z"}, {"size", 4'000'000'000LL}});
        server.on("GET", "/api/tags").respondJson({{"models", listed}});
        TempHome::overrideEndpoint(Endpoints::ollamaMac, server.baseUrl().toString());
    }
    ~AnsweringOllama() { Endpoints::reload(); }
    FakeHttpServer server;
};

} // namespace Onboarding
