#pragma once

#include "Chat/ChatViewModel.h"
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>


// What the designer's starter card shows and does: the topic, the three
// starters and the theme of the latest one. A starter drops its scaffold into
// the chat as an inserted design, points the chat at the designer and asks
// the routing daemon, in the background, to let the designer meditate on the
// topic. The chat link, when unset, is taken from the QML environment.
class DesignerWorkflowStripState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    // Only for the designer, exactly.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY topicChanged)
    // Empty until the first starter.
    Q_PROPERTY(QString lastKick READ lastKick NOTIFY lastKickChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY lastKickChanged)
    // Maps of "kind", "title" and "symbol", in order.
    Q_PROPERTY(QVariantList starters READ starters CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
public:
    static inline const QString designerID = QStringLiteral("designer");
    static inline const QString topicPlaceholder = QStringLiteral("Topic — e.g. “warm Melbourne coffee shop”");
    static constexpr qint64 meditationRounds = 3;

    explicit DesignerWorkflowStripState(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    bool shown() const;
    const QString &topic() const { return m_topic; }
    void setTopic(const QString &topic);
    const QString &lastKick() const { return m_lastKick; }
    QString badge() const;
    QVariantList starters() const;
    QString placeholder() const { return topicPlaceholder; }

    // A starter by its kind's raw value ("website", "presentation", "landing");
    // an unknown kind does nothing.
    Q_INVOKABLE void kick(const QString &kind);
    // Return in the topic field: always the website.
    Q_INVOKABLE void submitTopic();

signals:
    void chatChanged();
    void shownChanged();
    void topicChanged();
    void lastKickChanged();

private:
    QPointer<ChatViewModel> m_chat;
    QMetaObject::Connection m_targetLink;
    QString m_topic;
    QString m_lastKick;
};
