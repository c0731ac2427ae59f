#pragma once

#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignCritic.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <optional>

// The main window's hand-off of each newly written design to the reviewer.
// It remembers the chat's newest design block as it was when the link was
// made and, from then on, calls the critic whenever that block changes to a
// text (an empty block included); a block that disappears is not reported.
// Both links are non-owning; a view that sets neither finds the application's
// ChatViewModel and DesignCritic by type name.
class DesignReviewHandoff : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(DesignCritic *critic READ critic WRITE setCritic NOTIFY criticChanged)
public:
    explicit DesignReviewHandoff(QObject *parent = nullptr);

    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    DesignCritic *critic() const { return m_critic; }
    void setCritic(DesignCritic *critic);

    // The block last seen; absent when the chat holds none.
    const std::optional<QString> &recorded() const { return m_recorded; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void chatChanged();
    void criticChanged();

private:
    void onNewestBlockChanged();

    QPointer<ChatViewModel> m_chat;
    QPointer<DesignCritic> m_critic;
    QMetaObject::Connection m_chatConnection;
    std::optional<QString> m_recorded;
};
