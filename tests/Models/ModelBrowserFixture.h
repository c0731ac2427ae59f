/*
 * Sets up everything ModelBrowserRows reads. The constructor writes the catalog, copies icons,
 * points the endpoints at the fake servers and gives them their first answers. start() then
 * creates the services, wires them and the key lookup into the row model, and waits for a first
 * refresh. Tests change what the fakes serve with serveMac, stopMac, serveLMStudio and
 * stopLMStudio, call refreshAll, and read results through ids, row and shown.
 */
#pragma once

#include "CatalogFixture.h"

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Models/LMStudioCatalogService.h"
#include "Models/ModelBrowserRows.h"
#include "Models/ModelCatalogService.h"
#include "Models/ModelInstallerService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <memory>

// One catalog entry as the bundle file writes it.
struct FixtureEntry
{
    // Aggregate initialisation fills members in this order: id, display name, required auth, lane,
    // size, tested flag, tags, family. An entry may stop early and keep the trailing defaults.
    QString id;
    QString displayName;
    QString requiredAuth;
    QString lane;
    double sizeGB = 0;
    bool tested = false;
    QStringList tags = {};
    QString family = QStringLiteral("fixture");
};

// About seventeen catalog rows over every lane and requirement, fake Ollama
// servers for this machine and one LAN host, a fake LM Studio, and the four
// real services pointed at them. Keys come from an injected set unless a
// test asks for the real keyring.
class ModelBrowserFixture
{
public:
    // Against the constructor's servers, qwen2.5:7b is served by this machine and LM Studio,
    // lan-only:7b only by the LAN host and qwen-coder only by LM Studio. phi-missing and mlx-model
    // are served by no one. mac-extra:1b and lan-extra:3b are served but have no catalog entry.
    static QList<FixtureEntry> standardEntries()
    {
        return {
            {"gpt-4o", "GPT-4o", "openaiKey", "frontier", 0, true, {"chat", "vision"}},
            {"claude", "Claude", "anthropicKey", "frontier"},
            {"gemini", "Gemini", "googleKey", "frontier"},
            {"groq-llama", "Groq Llama", "groqKey", "free"},
            {"eleven", "Eleven voice", "elevenLabsKey", "voice"},
            {"kimi-k2:1t-cloud", "Kimi cloud", "ollamaCloudSignin", "free"},
            {"nomad-cloud", "Nomad cloud", "ollamaCloudSignin", "free"},
            {"qwen2.5:7b", "Qwen 2.5 7B", "localOllama", "dazerorFree", 4.7},
            {"llama3.2:3b", "Llama 3.2 3B", "localOllama", "dazerorFree", 2.0},
            {"mistral-nemo:12b", "Mistral Nemo", "localOllama", "local", 12},
            {"lan-only:7b", "LAN only", "localOllama", "local"},
            {"phi-missing", "Phi missing", "localOllama", "local"},
            {"qwen-coder", "Qwen coder", "lmstudio", "lmstudio"},
            {"mlx-model", "MLX model", "lmstudio", "lmstudio"},
            {"bundled-a", "Bundled A", "none", "dazerorFree", 0, false, {}, "dazeror"},
            {"alpha", "alpha", "none", "local"},
            {"Beta", "Beta", "none", "local"},
        };
    }

    // Every description is the display name plus " from the catalog", and _meta always carries
    // version "1".
    static QByteArray catalogJson(const QList<FixtureEntry> &entries)
    {
        QJsonArray array;
        for (const FixtureEntry &entry : entries) {
            array.append(QJsonObject{
                {"id", entry.id},
                {"display_name", entry.displayName},
                {"required_auth", entry.requiredAuth},
                {"lane", entry.lane},
                {"size_gb", entry.sizeGB},
                {"reachable_tested", entry.tested},
                {"capability_tags", QJsonArray::fromStringList(entry.tags)},
                {"family", entry.family},
                {"description", entry.displayName + " from the catalog"},
            });
        }
        return QJsonDocument(QJsonObject{{"entries", array}, {"_meta", QJsonObject{{"version", "1"}}}}).toJson();
    }

    // Each listed model gets the same size of 1000.
    static QByteArray tags(const QStringList &names)
    {
        QJsonArray models;
        for (const QString &name : names)
            models.append(QJsonObject{{"name", name}, {"size", 1000}});
        return QJsonDocument(QJsonObject{{"models", models}}).toJson();
    }

    static QByteArray lmStudioModels(const QStringList &ids)
    {
        QJsonArray data;
        for (const QString &id : ids)
            data.append(QJsonObject{{"id", id}, {"object", "model"}});
        return QJsonDocument(QJsonObject{{"data", data}, {"object", "list"}}).toJson();
    }

    // studioBundle is declared before catalogFiles, so it has already read the real bundle root
    // when CatalogFixture repoints it. copyIcons depends on that.
    explicit ModelBrowserFixture(const QList<FixtureEntry> &entries = standardEntries())
    {
        catalogFiles.writeBundle(catalogJson(entries));
        copyIcons();
        TempHome::overrideEndpoint(Endpoints::ollamaMac, macOllama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, lanOllama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        serveMac({"qwen2.5:7b", "mac-extra:1b"});
        lanOllama.on("GET", "/api/tags").respond(200, tags({"lan-only:7b", "lan-extra:3b"}));
        serveLMStudio({"qwen-coder", "qwen2.5:7b"});
    }

    ~ModelBrowserFixture()
    {
        rows.reset();
        for (const QString &name : {Endpoints::ollamaMac, Endpoints::ollamaWindows, Endpoints::lmStudio})
            TempHome::overrideEndpoint(name, "http://127.0.0.1:9");
    }

    // The studio's icons beside the test catalog, so screenshots show them.
    void copyIcons() const
    {
        const QDir from(QDir(studioBundle).filePath("Icons"));
        const QDir to(QFileInfo(catalogFiles.bundlePath()).dir().filePath("Icons"));
        QDir().mkpath(to.path());
        for (const QString &name : from.entryList({"*.svg"}, QDir::Files))
            QFile::copy(from.filePath(name), to.filePath(name));
    }

    void serveMac(const QStringList &names) { macOllama.on("GET", "/api/tags").respond(200, tags(names)); }
    // Answers 500 with an empty object instead of a model list.
    void stopMac() { macOllama.on("GET", "/api/tags").respond(500, "{}"); }
    void serveLMStudio(const QStringList &ids) { lmStudio.on("GET", "/v1/models").respond(200, lmStudioModels(ids)); }
    void stopLMStudio() { lmStudio.on("GET", "/v1/models").respond(500, "{}"); }

    // Makes the services and the row model, and brings both catalogs and the
    // probe up to date.
    void start()
    {
        // Created only here, after the constructor has already overridden the endpoints.
        catalog = std::make_unique<ModelCatalogService>();
        installer = std::make_unique<ModelInstallerService>();
        ollama = std::make_unique<OllamaCatalogService>();
        lmStudioCatalog = std::make_unique<LMStudioCatalogService>();
        rows = std::make_unique<ModelBrowserRows>();
        // The lookup counts every call in keyLookups and answers true only for accounts in keys.
        // Tests can thus check both which keys exist and how often they were asked for.
        rows->setKeyLookup([this](const QString &account) {
            ++keyLookups;
            return keys.contains(account);
        });
        rows->setCatalogService(catalog.get());
        rows->setInstaller(installer.get());
        rows->setOllamaCatalog(ollama.get());
        rows->setLMStudioCatalog(lmStudioCatalog.get());
        refreshAll();
    }

    void refreshAll()
    {
        // waitFor blocks until appear's coroutine finishes, and only then does rebuild run on the
        // fresh data.
        QCoro::waitFor(rows->appear());
        rows->rebuild();
    }

    QStringList ids() const
    {
        QStringList list;
        for (const ModelBrowserRow &row : rows->rows())
            list.append(row.id);
        return list;
    }

    std::optional<ModelBrowserRow> row(const QString &id) const
    {
        for (const ModelBrowserRow &row : rows->rows()) {
            if (row.id == id)
                return row;
        }
        return std::nullopt;
    }

    // A role of the shown row, by its id.
    QVariant shown(const QString &id, int role) const
    {
        // indexOf gives -1 for an id that isn't shown, which yields an invalid QVariant instead of
        // an out-of-range index.
        const int index = int(ids().indexOf(id));
        return index < 0 ? QVariant() : rows->data(rows->index(index), role);
    }

    // Read before the catalog fixture points the bundle elsewhere.
    QString studioBundle = ResourceBundle::root();
    CatalogFixture catalogFiles;
    FakeHttpServer macOllama;
    FakeHttpServer lanOllama;
    FakeHttpServer lmStudio;
    // Accounts the key lookup treats as having a key. It is empty by default, so every lookup
    // answers false.
    QSet<QString> keys;
    int keyLookups = 0;
    std::unique_ptr<ModelCatalogService> catalog;
    std::unique_ptr<ModelInstallerService> installer;
    std::unique_ptr<OllamaCatalogService> ollama;
    std::unique_ptr<LMStudioCatalogService> lmStudioCatalog;
    std::unique_ptr<ModelBrowserRows> rows;
};
