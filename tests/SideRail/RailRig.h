#pragma once

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Adapters/DesignerAdapterStatusService.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/MemoryBudgetService.h"
#include "Core/StandardAgents.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/KnowledgeTree.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/ClusterClient.h"
#include "Lanes/FakeSystemLanguageModel.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/UserDefaults.h"
#include "SideRail/LeftRailModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <memory>

// The rail's real partners in a temporary home: the cluster and chat engine,
// the adapter status over its files, a knowledge library of the test's own
// making, the on-device layer (Linux's, or a double that has a model) and
// the catalog; the routing daemon is a loopback fake.
struct RailRig
{
    FakeHttpServer daemon;
    ClusterClient cluster;
    ChatViewModel chat{cluster};
    DesignerAdapterStatusService adapterStatus;
    std::unique_ptr<AppleIntelligenceService> appleAI = std::make_unique<AppleIntelligenceService>();
    OllamaCatalogService catalog;
    // This machine's installed memory; 6 GB of it stay with the system, so
    // 16 GB leaves 10 GB for models.
    double installedGB = 16;
    HardwareProfiler hardware{[this] { return std::optional<double>(installedGB * 1024 * 1024 * 1024); }};
    MemoryBudgetService budget;
    ProfileStore profileStore;
    std::unique_ptr<BundledKnowledgeService> knowledge;
    LeftRailModel rail;

    RailRig()
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        UserDefaults::standard().remove(StandardAgents::globalTierKey);
        rail.setCluster(&cluster);
        rail.setChat(&chat);
        rail.setAdapterStatus(&adapterStatus);
        rail.setAppleAI(appleAI.get());
        rail.setOllamaCatalog(&catalog);
        // An earlier test's adapter files do not carry over.
        writeAdapterStatus(std::nullopt, {});
    }

    // Measures this machine (and finds no LAN host: every address is closed).
    void probeHardware() { QCoro::waitFor(hardware.probe()); }

    // A library of 12 patterns, 8 aesthetics and 5 heuristics, `overlay` of
    // the patterns from the user's overlay folder.
    void loadLibrary(KnowledgeTree &tree, int overlay = 0)
    {
        const auto write = [&](const QString &library, int count) {
            for (int i = 0; i < count; ++i) {
                const QString id = QStringLiteral("%1-%2").arg(library).arg(i);
                tree.bundle(QStringLiteral("%1/set/%2.json").arg(library, id),
                            {{"id", id}, {"title", id}, {"intent", "fixture"}});
            }
        };
        // The overlay's patterns are documents of their own, so the bundle
        // holds the rest of the twelve.
        write("PatternLibrary", 12 - overlay);
        write("AestheticLibrary", 8);
        write("Heuristics", 5);
        for (int i = 0; i < overlay; ++i) {
            const QString id = QStringLiteral("learned-%1").arg(i);
            KnowledgeTree::overlay(QStringLiteral("PatternLibrary/learned/%1.json").arg(id),
                                   {{"id", id}, {"title", id}, {"intent", "learned"}});
        }
        knowledge = loadedLibrary();
        rail.setKnowledge(knowledge.get());
    }

    // The on-device layer with a model that answers.
    void appleOn()
    {
        appleAI = std::make_unique<AppleIntelligenceService>(FakeSystemLanguageModel::make());
        appleAI->probeAvailability();
        rail.setAppleAI(appleAI.get());
    }

    // The Designer's trained adapter and each agent's evaluation score.
    void writeAdapterStatus(const std::optional<QString> &adapter, const QMap<QString, double> &scores)
    {
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(bytes);
        };
        const QString installed = QDir(AppPaths::appSupport()).filePath("installed-adapters.json");
        if (adapter)
            write(installed, QJsonDocument(QJsonArray{QJsonObject{{"modelName", *adapter}}}).toJson());
        else
            QFile::remove(installed);
        QDir(DesignerAdapterStatusService::evalDir()).removeRecursively();
        for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
            write(DesignerAdapterStatusService::evalDir() + "/" + it.key() + "-last.json",
                  QJsonDocument(QJsonObject{{"score", it.value()}}).toJson());
        }
        adapterStatus.refresh();
    }

    QVariantMap row(const QString &id) const { return rail.rowsByID().value(id).toMap(); }

    static Agent agent(const QString &id, const QString &title, std::optional<QString> colour = std::nullopt)
    {
        return Agent(id, id, title, std::nullopt, std::nullopt, std::move(colour));
    }
};
