#pragma once

#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/LiveDesignService.h"
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>


// What the brief block shows and does. It keeps nothing of its own: the brief
// and the project belong to the project view model, the first cut goes out
// through the chat engine, and every brief change after the block is built
// is handed to the live preview. Links left unset are taken from the QML
// environment when the block is built; any may be absent.
class DefineBlockState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(DesignProjectViewModel *project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(LiveDesignService *liveDesign READ liveDesign WRITE setLiveDesign NOTIFY liveDesignChanged)
    Q_PROPERTY(QString brief READ brief WRITE setBrief NOTIFY briefChanged)
    // The current project's title; empty without a project.
    Q_PROPERTY(QString projectTitle READ projectTitle NOTIFY projectTitleChanged)
    Q_PROPERTY(bool canSketch READ canSketch NOTIFY canSketchChanged)
    Q_PROPERTY(QString sketchHelp READ sketchHelp NOTIFY canSketchChanged)
    Q_PROPERTY(QStringList chips READ chips CONSTANT)
    // The invitation to write a brief; while the first design is on its
    // way, who is sketching it; empty once the brief was asked in the chat.
    Q_PROPERTY(QString hint READ hint NOTIFY sketchingChanged)
    // A turn runs and no design is on the canvas yet.
    Q_PROPERTY(bool sketching READ sketching NOTIFY sketchingChanged)
    // The user asked for something in the chat, no brief was typed here and
    // there is no design yet.
    Q_PROPERTY(bool briefInChat READ briefInChat NOTIFY sketchingChanged)
    // Either: the block shows the brief that went out (sentBrief) in place of
    // its editor and chips, so it asks for nothing already given.
    Q_PROPERTY(bool showsSentBrief READ showsSentBrief NOTIFY sketchingChanged)
    Q_PROPERTY(QString sentBrief READ sentBrief NOTIFY sketchingChanged)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    // What the user asked for in the chat that led to the design: the brief
    // a comment or a build will give a project without one (see
    // DesignProjectViewModel::ensureProject); empty when there is none.
    Q_PROPERTY(QString conversationBrief READ conversationBrief NOTIFY conversationBriefChanged)
public:
    static inline const QString hintText = QStringLiteral(
        "What are we building? A sentence is enough — press Ctrl+Return to ask the agent for a first cut.");
    static inline const QString placeholderText =
        QStringLiteral("e.g. A calm Apple-style dashboard for tracking small-cap trades…");
    static inline const QString noBriefHelp = QStringLiteral("Type a brief first");

    explicit DefineBlockState(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    DesignProjectViewModel *project() const { return m_project; }
    void setProject(DesignProjectViewModel *project);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    LiveDesignService *liveDesign() const { return m_liveDesign; }
    void setLiveDesign(LiveDesignService *liveDesign);

    QString brief() const;
    void setBrief(const QString &brief);
    QString projectTitle() const;
    bool canSketch() const;
    QString sketchHelp() const;
    QStringList chips() const { return chipTexts(); }
    QString hint() const;
    bool sketching() const;
    bool briefInChat() const;
    bool showsSentBrief() const { return sketching() || briefInChat(); }
    // The project's brief, else the newest brief the user sent in the chat.
    QString sentBrief() const;
    QString placeholder() const { return placeholderText; }
    QString conversationBrief() const;

    Q_INVOKABLE void addChip(const QString &chip);
    // "Sketch this" and Ctrl+Return: asks the chat's agent for a first HTML
    // cut of the brief, in design mode. Does not wait for the reply.
    Q_INVOKABLE void sketchFirstCut();
    Q_INVOKABLE void newProject();

    static QStringList chipTexts();
    // The brief after a chip: only spaces and tabs are trimmed from its ends.
    static QString withChip(const QString &brief, const QString &chip);
    static QString firstCutPrompt(const QString &trimmedBrief);
    // Whether a chat message is a first-cut request this block sent.
    static bool isFirstCutPrompt(const QString &body);
    static QString sketchHelpFor(bool canSketch, const QString &targetAgent);

signals:
    void projectChanged();
    void chatChanged();
    void liveDesignChanged();
    void briefChanged();
    void projectTitleChanged();
    void canSketchChanged();
    void conversationBriefChanged();
    void sketchingChanged();

private:
    void relayBrief();

    QPointer<DesignProjectViewModel> m_project;
    QPointer<ChatViewModel> m_chat;
    QPointer<LiveDesignService> m_liveDesign;
    QList<QMetaObject::Connection> m_projectLinks;
    QList<QMetaObject::Connection> m_chatLinks;
};
