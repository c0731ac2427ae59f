#pragma once

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "Onboarding/ToolDetectorService.h"
#include "Onboarding/ToolProbes.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

namespace ToolDetection {

// The three local servers the detector asks, as loopback fakes named in the
// endpoint table for the rig's life; closed ports again afterwards.
struct ToolServers
{
    FakeHttpServer ollama;
    FakeHttpServer lmStudio;
    FakeHttpServer exo;

    ToolServers()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::exo, exo.baseUrl().toString());
    }
    ~ToolServers()
    {
        for (const QString &name : {Endpoints::ollamaMac, Endpoints::lmStudio, Endpoints::exo})
            TempHome::overrideEndpoint(name, QStringLiteral("http://127.0.0.1:9"));
    }
    ToolServers(const ToolServers &) = delete;
    ToolServers &operator=(const ToolServers &) = delete;

    // All three take the request and never answer, so a run lasts the whole
    // time limit.
    void silent()
    {
        ollama.on("GET", "/api/tags").neverAnswer();
        lmStudio.on("GET", "/v1/models").neverAnswer();
        exo.on("GET", "/v1/models").neverAnswer();
    }
    // Ollama's answer with one model, which a test may delay; a route
    // answers its requests with its answers in turn, the last one repeating.
    FakeHttpServer::Route &ollamaWithOneModel()
    {
        return ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray{QJsonObject{{"name", "a"}}}}});
    }
    // LM Studio with one model. (EXO, unless a test says otherwise, answers
    // 404 as a fake does to what it does not expect.)
    FakeHttpServer::Route &lmStudioWithOneModel()
    {
        return lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray{QJsonObject{{"id", "x"}}}}});
    }
};

// A home folder of the rig's own, and no keyring item: the probes'
// surroundings as a test sets them up.
struct ProbeHome
{
    QTemporaryDir dir;

    QString path() const { return dir.path(); }
    void add(const QString &relative, const QByteArray &bytes = "{}") { writeFile(dir.filePath(relative), bytes); }
    void addFolder(const QString &relative) { QDir(dir.path()).mkpath(relative); }

    // Messages, where a test puts it in this home.
    QString messagesApp = QStringLiteral("/System/Applications/Messages.app");
    // The probes' request limit; a test whose servers answer can give a busy
    // machine more room than the studio's own 1.5 s.
    std::chrono::milliseconds requestLimit = ToolProbes::requestTimeout;

    ToolProbes::Surroundings surroundings() const
    {
        ToolProbes::Surroundings surroundings = ToolProbes::Surroundings::forThisUser();
        surroundings.home = dir.path();
        surroundings.messagesApp = messagesApp;
        surroundings.requestLimit = requestLimit;
        surroundings.keyringHasAccount = [](const QString &) { return false; };
        return surroundings;
    }
    // A detector that probes here, as the home is at each run.
    void aim(ToolDetectorService &detector) const
    {
        detector.setSurroundings([this] { return surroundings(); });
    }
};

// "id status", the way the tests compare records.
inline QString summary(const DetectedTool &tool)
{
    return tool.id + QLatin1Char(' ') + tool.status.toString();
}

inline QStringList ids(const QList<DetectedTool> &tools)
{
    QStringList list;
    for (const DetectedTool &tool : tools)
        list << tool.id;
    return list;
}

inline std::optional<DetectedTool> toolWithId(const QList<DetectedTool> &tools, const QString &id)
{
    for (const DetectedTool &tool : tools) {
        if (tool.id == id)
            return tool;
    }
    return std::nullopt;
}

} // namespace ToolDetection
