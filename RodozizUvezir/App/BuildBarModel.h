#pragma once

#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <functional>

// What the bottom bar's build button (BottomBar.qml) shows and does: whether
// the chat holds a design to build, and the build itself, which writes the
// design as the canvas shows it (the page with the design tokens, and the
// user's edits on it) under the current project, opens it with the
// desktop's application for HTML and marks the design session accepted.
// Its partners come from the QML environment and may be absent; main thread
// only.
class BuildBarModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY partnersChanged)
    Q_PROPERTY(ProjectStore *store READ store WRITE setStore NOTIFY partnersChanged)
    Q_PROPERTY(DesignProjectViewModel *project READ project WRITE setProject NOTIFY partnersChanged)
    Q_PROPERTY(DesignSessionRecorder *sessionRecorder READ sessionRecorder WRITE setSessionRecorder NOTIFY partnersChanged)
    Q_PROPERTY(DesignToolbarState *toolbar READ toolbar WRITE setToolbar NOTIFY partnersChanged)

    Q_PROPERTY(bool hasDesign READ hasDesign NOTIFY hasDesignChanged)
    Q_PROPERTY(QString help READ help NOTIFY hasDesignChanged)
    // Why the last build failed; empty after a good one.
    Q_PROPERTY(QString buildError READ buildError NOTIFY buildErrorChanged)

public:
    static inline const QString buildHelp = QStringLiteral("Compile current design + open preview in your browser");
    static inline const QString noDesignHelp = QStringLiteral("Ask an agent for HTML first");
    static inline const QString noDesignError = QStringLiteral("no HTML in chat yet");
    // The build was written; only showing it failed.
    static inline const QString notOpenedError = QStringLiteral("built, but no browser could open it");

    // Hands a written build to the desktop; false when nothing could open it.
    using FileOpener = std::function<bool(const QUrl &)>;

    explicit BuildBarModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    // The page a build writes for `design`: the canvas's own page, edits
    // and all, when `toolbar` keeps one for it; else the page the canvas
    // makes of the design, the design tokens inline in its head.
    static QString buildPage(const QString &design, const DesignToolbarState *toolbar);

    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    ProjectStore *store() const { return m_store; }
    void setStore(ProjectStore *store);
    DesignProjectViewModel *project() const { return m_project; }
    void setProject(DesignProjectViewModel *project);
    DesignSessionRecorder *sessionRecorder() const { return m_sessionRecorder; }
    void setSessionRecorder(DesignSessionRecorder *recorder);
    DesignToolbarState *toolbar() const { return m_toolbar; }
    void setToolbar(DesignToolbarState *toolbar);

    bool hasDesign() const { return m_hasDesign; }
    QString help() const { return m_hasDesign ? buildHelp : noDesignHelp; }
    const QString &buildError() const { return m_buildError; }

    // One build per call; the file is written and handed to the desktop before it returns.
    Q_INVOKABLE void build();
    // The desktop's own opener unless replaced (tests stand in for it).
    void setFileOpener(FileOpener opener);

signals:
    void partnersChanged();
    void hasDesignChanged();
    void buildErrorChanged();
    // After a build was written and handed to the desktop.
    void built(const QString &filePath);

private:
    void refreshDesign();
    void setBuildError(const QString &error);
    QUuid buildProjectID();

    QPointer<ChatViewModel> m_chat;
    QPointer<ProjectStore> m_store;
    QPointer<DesignProjectViewModel> m_project;
    QPointer<DesignSessionRecorder> m_sessionRecorder;
    QPointer<DesignToolbarState> m_toolbar;
    QMetaObject::Connection m_chatLink;
    bool m_hasDesign = false;
    QString m_buildError;
    FileOpener m_openFile;
};
