#pragma once

#include "support/TestFiles.h"

#include "ChatView/ChatPaneRig.h"

#include "App/AppQmlTypes.h"
#include "App/MainCanvasState.h"
#include "Core/ProfileStore.h"
#include "DesignProjects/VariantsService.h"
#include "Models/ModelsQmlTypes.h"
#include "Souls/SoulsQmlTypes.h"

#include <QDir>
#include <QObject>
#include <QString>

// The canvas state a loaded main canvas scene holds.
inline MainCanvasState *stateOf(const QmlScene &scene)
{
    return scene.root()->property("canvasState").value<MainCanvasState *>();
}

inline QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The briefing service as the canvas reads it, until cast presentation
// brings the real one: its published state and counted dismissals, which
// clear the presented brief as the service does.
class BriefingStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPreparing MEMBER isPreparing NOTIFY isPreparingChanged)
    Q_PROPERTY(QString status MEMBER status NOTIFY statusChanged)
    Q_PROPERTY(QString presentingURL MEMBER presentingURL NOTIFY presentingURLChanged)
    Q_PROPERTY(QString presentingAgent MEMBER presentingAgent NOTIFY presentingAgentChanged)
public:
    bool isPreparing = false;
    QString status;
    QString presentingURL;
    QString presentingAgent;
    int dismissals = 0;

    void prepare(bool on, const QString &text = {})
    {
        isPreparing = on;
        status = text;
        emit statusChanged();
        emit isPreparingChanged();
    }
    void present(const QString &url, const QString &agent)
    {
        presentingURL = url;
        presentingAgent = agent;
        emit presentingURLChanged();
        emit presentingAgentChanged();
    }
    Q_INVOKABLE void dismissBrief()
    {
        ++dismissals;
        present({}, {});
    }

signals:
    void isPreparingChanged();
    void statusChanged();
    void presentingURLChanged();
    void presentingAgentChanged();
};

// The real engine and pane services of ChatPaneRig, the window's own QML
// types, the briefing stand-in, an unlinked variants service and the profile
// of a returning user, who has seen the chat landing, exposed as the
// application exposes them.
struct CanvasRig : ChatPaneRig
{
    BriefingStandIn briefing;
    ProfileStore profiles;
    VariantsService variants;

    explicit CanvasRig(const QByteArray &reply = R"({"text": "ok"})",
                       std::chrono::milliseconds thinking = std::chrono::milliseconds(0))
        : ChatPaneRig(reply, thinking)
    {
        registerAppQmlTypes();
        registerModelsQmlTypes();
        registerSoulsQmlTypes();
        QmlEnvironment::expose(briefing, "AgentBriefingService");
        QmlEnvironment::expose(variants, "VariantsService");
        profiles.createProfile(QStringLiteral("maya@example.com"), QStringLiteral("email"), QStringLiteral("Maya"));
        profiles.markChatLandingSeen();
        QmlEnvironment::expose(profiles, "ProfileStore");
    }

    // A new user: a profile that has not seen the landing, or none at all.
    void meetAsNewUser(bool withProfile)
    {
        if (withProfile)
            profiles.update([](Profile &profile) { profile.didSeeChatLanding = false; });
        else
            profiles.reset();
    }

    static QString artifactsDir() { return ::artifactsDir(); }
};
