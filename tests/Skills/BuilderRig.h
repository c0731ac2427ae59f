#pragma once

// The workflow builder's real partners for tests: fixture souls in a bundle
// of their own, the soul loader and skill registry over them, the skill
// workflow store in the test's temporary home, and the chat engine, with no
// model lane unless a loopback Ollama is listed.

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/ResourceBundle.h"
#include "Skills/SkillRegistry.h"
#include "Skills/SkillWorkflowStore.h"
#include "Souls/SoulLoader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// Fixture souls: the designer with three skills, the overlord and lex with
// one each, the reviewer with none.
class WorkflowSouls
{
public:
    WorkflowSouls()
    {
        write("designer", "## Skills\n- Hero layout — a strong first screen\n- Pricing grid — tiers side by side\n"
                          "- Copy pass\n");
        write("overlord", "## Skills\n- Plan the work — splits a goal into steps\n");
        write("lex", "## Skills\n- Research — sources and notes\n");
        write("reviewer", "No skills.\n");
        // The studio's own icons, so screenshots show the screen as users see it.
        QFile::link(QDir(QStringLiteral(DZ_TEST_SOURCE_DIR "/../../RodozizUvezir/Resources/Icons")).absolutePath(),
                    m_bundle.filePath(QStringLiteral("Icons")));
        ResourceBundle::setRoot(m_bundle.path());
    }
    ~WorkflowSouls() { ResourceBundle::setRoot({}); }

    static QString soulText(const QString &id, const QString &body)
    {
        return "---\nid: " + id + "\n---\n# " + id + "\nCharter.\n\n" + body;
    }

private:
    void write(const QString &id, const QString &body)
    {
        writeFile(m_bundle.filePath("Souls/" + id + ".md"), soulText(id, body).toUtf8());
    }
    QTemporaryDir m_bundle;
};

struct BuilderRig
{
    SoulLoader souls;
    SkillRegistry registry{SkillRegistry::sourceOf(souls)};
    SkillWorkflowStore store;
    ClusterClient cluster;
    DazerorConversationStore conversation;
    OllamaCatalogService catalog;
    ChatViewModel chat{cluster};

    BuilderRig()
    {
        chat.setSoulLoader(&souls);
        chat.attachConversationStore(&conversation);
        chat.attachOllamaCatalog(&catalog);
    }

    static QString workflowsPath() { return QDir(AppPaths::appSupport()).filePath(SkillWorkflowStore::fileName); }
    static void removeWorkflowsFile() { QFile::remove(workflowsPath()); }
    static std::optional<SkillWorkflowDoc> docOnDisk() { return SkillWorkflowDoc::decode(readFile(workflowsPath())); }
};

// An Ollama server on this machine, as the endpoint table and the real
// catalog see it.
struct LoopbackOllama
{
    FakeHttpServer server;

    LoopbackOllama() { TempHome::overrideEndpoint(Endpoints::ollamaMac, server.baseUrl().toString()); }

    void listModel(OllamaCatalogService &catalog, const QString &name)
    {
        const QJsonObject model{{"name", name}, {"modified_at", "2024-05-01T10:00:00Z"}, {"size", 1000}};
        server.on("GET", "/api/tags").respondJson(QJsonObject{{"models", QJsonArray{model}}});
        QCoro::waitFor(catalog.refresh());
    }

    static QByteArray reply(const QString &text)
    {
        return QJsonDocument(QJsonObject{{"model", "m"}, {"response", text}, {"done", true}})
            .toJson(QJsonDocument::Compact);
    }
};
