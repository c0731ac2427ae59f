/*
 * Holds the studio's endpoint table. defaults() gives the built-in entries, and load() overlays a
 * JSON override file on a copy of them. A static table, built from the environment variable on the
 * first lookup, serves value(), url() and port(), and reload() rebuilds that same table in place.
 */
#include "Endpoints.h"

#include "Diagnostics.h"
#include "Json.h"

#include <QFile>

namespace Endpoints {

namespace {

QHash<QString, QString> &table()
{
    // The table is built once, on the first call, so the variable is read only then; later changes
    // to it need reload().
    static QHash<QString, QString> current = [] {
        QString problem;
        auto loaded = load(qEnvironmentVariable(overrideVariable), &problem);
        if (!problem.isEmpty())
            Diagnostics::log(QStringLiteral("Endpoints"), problem);
        return loaded;
    }();
    return current;
}

} // namespace

const QHash<QString, QString> &defaults()
{
    // Every known name needs an entry here, even an empty one, because load() drops any override
    // name this table lacks.
    static const QHash<QString, QString> builtIn = {
        {routerDaemon, QStringLiteral("http://127.0.0.1:8997")},
        {mlxServerPrimary, QStringLiteral("http://127.0.0.1:8090")},
        {mlxServerSecondary, QStringLiteral("http://127.0.0.1:8091")},
        {ollamaMac, QStringLiteral("http://localhost:11434")},
        {onDeviceModel, QString()},
        {ollamaWindows, QStringLiteral("http://zode1.local:11434")},
        {ollamaDera2, QStringLiteral("http://dera2.local:11434")},
        {ollamaPeer3, QStringLiteral("http://peer3.local:11434")},
        {trainingHost, QStringLiteral("http://zode1.local:11434")},
        {trainingHostFallback, QStringLiteral("http://100.64.0.11:11434")},
        {lmStudio, QStringLiteral("http://localhost:1234")},
        {lmStudioApp, QString()},
        {lmStudioWebsite, QStringLiteral("https://lmstudio.ai")},
        {exo, QStringLiteral("http://localhost:8080")},
        {voiceCloneDaemon, QStringLiteral("http://127.0.0.1:8767")},
        {localVoiceService, QStringLiteral("http://127.0.0.1:8765")},
        {elevenLabsApi, QStringLiteral("https://api.elevenlabs.io")},
        {openAIApi, QStringLiteral("https://api.openai.com")},
        {growthDaemon, QStringLiteral("http://127.0.0.1:8765")},
        {fullDuplexVoice, QStringLiteral("http://localhost:8998")},
        {imageDaemon, QStringLiteral("http://localhost:8769")},
        {comfyUI, QStringLiteral("http://127.0.0.1:8188")},
        {twinDaemon, QString()},
        {webSearch, QStringLiteral("https://html.duckduckgo.com/html/")},
        {webSearchRedirectHost, QStringLiteral("duckduckgo.com")},
        {phoneWebAppPort, QStringLiteral("8798")},
        {ollamaTool, QStringLiteral("/usr/local/bin/ollama")},
        {ffmpegTool, QStringLiteral("ffmpeg")},
        {pythonTool, QStringLiteral("python3")},
        {serviceManagerTool, QStringLiteral("systemctl")},
        {ipTool, QStringLiteral("ip")},
        {soundServerTool, QStringLiteral("pactl")},
        {soundSettingsTool, QStringLiteral("gnome-control-center")},
        {speechInputFile, QString()},
        // Where new profiles look for trained-adapter updates; a deployment sets its own.
        {adapterManifest, QStringLiteral("https://updates.rodozizuvezir.invalid/manifests/adapter-manifest.json")},
        {ollamaDownloadPage, QStringLiteral("https://ollama.com/download")},
        {ollamaWebDomain, QStringLiteral("ollama.com")},
        {ollamaLibrary, QStringLiteral("https://ollama.com/library")},
        {googleSignInPage, QStringLiteral("https://accounts.google.com/signin")},
        {companionDownloadPage, QStringLiteral("https://rodozizuvezir.app/download")},
    };
    return builtIn;
}

QHash<QString, QString> load(const QString &overrideFile, QString *problem)
{
    QHash<QString, QString> result = defaults();
    // An empty variable means there is no file: the defaults stand and no problem is reported.
    if (overrideFile.isEmpty())
        return result;

    QString error;
    const auto overrides = Json::readObjectFile(overrideFile, &error);
    // A file that cannot be read as a JSON object replaces nothing.
    if (!overrides) {
        if (problem)
            *problem = QStringLiteral("ignoring endpoint overrides: ") + error;
        return result;
    }
    for (auto it = overrides->begin(); it != overrides->end(); ++it) {
        // Names outside the defaults are skipped silently. Only the first value that is neither
        // text nor accepted by Json::toInteger is reported; any later bad values keep their
        // defaults without a word.
        if (!result.contains(it.key()))
            continue;
        // Ports may be written as numbers; everything else must be text.
        if (it->isString())
            result.insert(it.key(), it->toString());
        else if (const auto number = Json::toInteger(*it))
            result.insert(it.key(), QString::number(*number));
        else if (problem && problem->isEmpty())
            *problem = QStringLiteral("ignoring endpoint override '%1': not text").arg(it.key());
    }
    return result;
}

QString value(const QString &name)
{
    // An unknown name gives an empty string, as QHash::value does for a missing key.
    return table().value(name);
}

QUrl url(const QString &name)
{
    return QUrl(value(name));
}

int port(const QString &name)
{
    bool ok = false;
    const int number = value(name).toInt(&ok);
    return ok ? number : url(name).port();
}

void reload()
{
    QString problem;
    // This assigns into the static that table() returns, so later lookups see the new values.
    table() = load(qEnvironmentVariable(overrideVariable), &problem);
    if (!problem.isEmpty())
        Diagnostics::log(QStringLiteral("Endpoints"), problem);
}

} // namespace Endpoints
