#pragma once

#include "DesignCanvas/CurrentProjectComments.h"
#include "DesignProjects/DesignComment.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <QCoro/QCoroTask>

class ChatViewModel;
class ClusterClient;
class DesignToolbarState;

// What the design toolbar (DesignToolbar.qml) shows and does: the chat mode,
// the tools and viewport of the shared toolbar state, variants of the brief,
// live preview, and the revision that sends the canvas work to the agent.
// Everything is worked out from its partners, which come from the QML
// environment and may be absent; main thread only.
//
// The variants generator is any object with a notifying "inFlight" property
// and an invokable start(QString) that runs a generation without being awaited.
class DesignToolbarModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(DesignToolbarState *toolbar READ toolbar WRITE setToolbar NOTIFY partnersChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY partnersChanged)
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY partnersChanged)
    Q_PROPERTY(ProjectStore *store READ store WRITE setStore NOTIFY partnersChanged)
    Q_PROPERTY(DesignProjectViewModel *project READ project WRITE setProject NOTIFY partnersChanged)
    Q_PROPERTY(QObject *variantsService READ variantsService WRITE setVariantsService NOTIFY partnersChanged)

    Q_PROPERTY(bool isDesignMode READ isDesignMode NOTIFY derivedChanged)
    Q_PROPERTY(QString modeHelp READ modeHelp NOTIFY derivedChanged)
    Q_PROPERTY(QString activeTool READ activeTool NOTIFY derivedChanged)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY derivedChanged)
    Q_PROPERTY(QString variantsBrief READ variantsBrief NOTIFY derivedChanged)
    Q_PROPERTY(bool variantsInFlight READ variantsInFlight NOTIFY derivedChanged)
    Q_PROPERTY(bool variantsEnabled READ variantsEnabled NOTIFY derivedChanged)
    Q_PROPERTY(bool liveMode READ liveMode NOTIFY derivedChanged)
    Q_PROPERTY(bool liveAllowed READ liveAllowed NOTIFY derivedChanged)
    Q_PROPERTY(QString liveHelp READ liveHelp NOTIFY derivedChanged)
    Q_PROPERTY(QString viewport READ viewport NOTIFY derivedChanged)
    Q_PROPERTY(int reviseTotal READ reviseTotal NOTIFY derivedChanged)
    Q_PROPERTY(bool reviseEnabled READ reviseEnabled NOTIFY derivedChanged)
    Q_PROPERTY(QString reviseLabel READ reviseLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString reviseHelp READ reviseHelp NOTIFY derivedChanged)
    Q_PROPERTY(QString statusHint READ statusHint NOTIFY derivedChanged)
    // Every tool and viewport in order: maps of "id", "label", "symbol" and "help".
    Q_PROPERTY(QVariantList tools READ tools CONSTANT)
    Q_PROPERTY(QVariantList viewports READ viewports CONSTANT)

public:
    static inline const QString variantsHelp = QStringLiteral("Generate 3 parallel design alternatives");
    static inline const QString liveAllowedHelp =
        QStringLiteral("Live preview as you type the brief (debounced 800ms)");
    static inline const QString liveRefusedHelp = QStringLiteral(
        "Live mode requires a Free or Local lane — Frontier LLMs are too expensive for live mode.");
    static inline const QString reviseDisabledHelp =
        QStringLiteral("Edit the design (Type/Color/Comment) first, then Revise");

    explicit DesignToolbarModel(QObject *parent = nullptr);
    ~DesignToolbarModel() override;

    void classBegin() override {}
    void componentComplete() override;

    DesignToolbarState *toolbar() const;
    void setToolbar(DesignToolbarState *toolbar);
    ChatViewModel *chat() const;
    void setChat(ChatViewModel *chat);
    ClusterClient *cluster() const;
    void setCluster(ClusterClient *cluster);
    ProjectStore *store() const;
    void setStore(ProjectStore *store);
    DesignProjectViewModel *project() const;
    void setProject(DesignProjectViewModel *project);
    QObject *variantsService() const;
    void setVariantsService(QObject *service);

    bool isDesignMode() const;
    QString modeHelp() const;
    QString activeTool() const;
    int noteCount() const;
    // The current project's brief, even when empty; else the newest message
    // the user wrote; else empty.
    QString variantsBrief() const;
    bool variantsInFlight() const;
    bool variantsEnabled() const;
    bool liveMode() const;
    // Not for a hand-picked frontier model: the first selected id in sorted order decides.
    bool liveAllowed() const;
    QString liveHelp() const;
    QString viewport() const;
    // Text and colour edits plus the current project's comments.
    int reviseTotal() const;
    bool reviseEnabled() const;
    QString reviseLabel() const;
    QString reviseHelp() const;
    QString statusHint() const;
    static QVariantList tools();
    static QVariantList viewports();

    // The current project's comments; none without a project or store.
    const QList<DesignComment> &currentComments() const { return m_comments.list(); }

    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void selectTool(const QString &tool);
    Q_INVOKABLE void selectViewport(const QString &viewport);
    Q_INVOKABLE void toggleLive();
    // Works the brief out again now and asks for three variants of it.
    Q_INVOKABLE void generateVariants();
    // Sends the canvas work as one chat turn when there is a project, a
    // non-blank design and a comment or edit to send; otherwise does nothing.
    // The edits that went out leave the log once the turn has ended with a
    // reply that holds a design; a failed, stopped or dropped turn keeps them.
    Q_INVOKABLE void applyRevise();

signals:
    void partnersChanged();
    void derivedChanged();
    // A revision went out and its turn has ended.
    void revisionFinished(bool sent);

private:
    QCoro::Task<> sendRevision(QString prompt, QSet<QUuid> sentEdits, QUuid projectID, QSet<QUuid> sentComments);
    void relink();
    void refreshComments();

    QPointer<DesignToolbarState> m_toolbar;
    QPointer<ChatViewModel> m_chat;
    QPointer<ClusterClient> m_cluster;
    QPointer<ProjectStore> m_store;
    QPointer<DesignProjectViewModel> m_project;
    QPointer<QObject> m_variants;
    QList<QMetaObject::Connection> m_links;
    CurrentProjectComments m_comments;
};
