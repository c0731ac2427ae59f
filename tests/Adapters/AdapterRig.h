#pragma once

#include "support/FakeTools.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "Core/AppPaths.h"
#include "Core/LaneIds.h"
#include "Core/ProfileStore.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>

// The training folders under the temporary home, a profile store, and a fake
// `ollama` reached through the endpoint table. Each test starts from empty
// training folders and record files (the home lasts for the whole class).
struct AdapterRig
{
    ProfileStore profileStore;
    std::unique_ptr<FakeTools> tools = std::make_unique<FakeTools>();

    AdapterRig()
    {
        QDir(trainingRoot()).removeRecursively();
        QDir().mkpath(AppPaths::appSupport());
        const QDir support(AppPaths::appSupport());
        for (const QFileInfo &entry : support.entryInfoList({QStringLiteral("*adapters.json*")},
                                                            QDir::AllEntries | QDir::Hidden | QDir::System)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        profileStore.reset();
        profileStore.createProfile(QStringLiteral("a@example.org"), QString());
    }

    static QString trainingRoot() { return AppPaths::home() + QStringLiteral("/.claude/data/lora-train"); }
    static QString ollamaDir(const QString &relative = {})
    {
        return QDir::cleanPath(trainingRoot() + QStringLiteral("/adapters-ollama/") + relative);
    }
    static QString macDir(const QString &relative = {})
    {
        return QDir::cleanPath(trainingRoot() + QStringLiteral("/adapters-mac/") + relative);
    }
    static QString appSupportFile(const QString &name) { return QDir(AppPaths::appSupport()).filePath(name); }

    void setLearning(std::optional<bool> on)
    {
        profileStore.update([on](Profile &profile) {
            profile.connectedLanes.remove(LaneIds::oLearning);
            if (on)
                profile.connectedLanes.insert(LaneIds::oLearning, *on);
        });
    }

    // An adapter folder of "adapters-ollama" with this manifest and, unless
    // told otherwise, a Modelfile.
    static QString writeOllamaAdapter(const QString &relative, const QJsonObject &manifest, bool withModelfile = true)
    {
        const QString dir = ollamaDir(relative);
        writeFile(dir + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());
        if (withModelfile)
            writeFile(dir + QStringLiteral("/Modelfile"), "FROM qwen2.5:3b\nADAPTER ./adapter.gguf\n");
        return dir;
    }

    static QString writeMacAdapter(const QString &name, const QJsonObject &manifest, bool withWeights = true)
    {
        const QString dir = macDir(name);
        writeFile(dir + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());
        if (withWeights)
            writeFile(dir + QStringLiteral("/adapters.safetensors"), "weights");
        return dir;
    }

    // A fake `ollama` whose `list` prints these lines and whose other calls
    // exit 0; `shape` adds more steps before it is installed.
    template<typename Shape>
    QString installOllama(const QStringList &listing, Shape shape)
    {
        FakeTools::Tool &tool = tools->add(QStringLiteral("ollama"));
        tool.whenFirstArgument(QStringLiteral("list"));
        for (const QString &line : listing)
            tool.printLine(line);
        tool.exitNow(0).endWhen();
        shape(tool);
        const QString path = tool.install();
        TempHome::overrideEndpoint(Endpoints::ollamaTool, path);
        return path;
    }
    QString installOllama(const QStringList &listing = {})
    {
        return installOllama(listing, [](FakeTools::Tool &) {});
    }

    // The calls of the fake other than `list`.
    QList<QStringList> creates() const
    {
        QList<QStringList> calls = tools->calls(QStringLiteral("ollama"));
        calls.removeIf([](const QStringList &call) { return call.value(0) == QLatin1String("list"); });
        return calls;
    }
};
