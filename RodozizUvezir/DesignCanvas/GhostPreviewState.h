#pragma once

#include "Chat/ChatViewModel.h"
#include "DesignProjects/LiveDesignService.h"
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>


// The live preview's ghost on the design plane: while there is one the plane
// shows it, isolated, in place of its page, with Keep and Discard. Keep posts
// it into the chat, whose newest design the plane follows; Discard drops it.
// Links left unset are taken from the QML environment.
class GhostPreviewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(LiveDesignService *liveDesign READ liveDesign WRITE setLiveDesign NOTIFY liveDesignChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(bool hasGhost READ hasGhost NOTIFY ghostChanged)
    // The ghost as a page of its own; empty without a ghost.
    Q_PROPERTY(QString page READ page NOTIFY ghostChanged)
public:
    explicit GhostPreviewState(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    LiveDesignService *liveDesign() const { return m_liveDesign; }
    void setLiveDesign(LiveDesignService *liveDesign);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);

    bool hasGhost() const;
    QString page() const;

    Q_INVOKABLE void keep();
    Q_INVOKABLE void discard();

    static QString pageFor(const QString &ghost);

signals:
    void liveDesignChanged();
    void chatChanged();
    void ghostChanged();

private:
    QPointer<LiveDesignService> m_liveDesign;
    QPointer<ChatViewModel> m_chat;
    QMetaObject::Connection m_ghostLink;
};
