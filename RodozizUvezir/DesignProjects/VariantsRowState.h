#pragma once

#include "Chat/ChatViewModel.h"
#include "DesignProjects/VariantsService.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

// What the variants row shows and the two things it does: promote a variant
// into the chat, where the canvas takes the newest design from, and clear the
// row. Links left unset are taken from the QML environment when the row is built.
class VariantsRowState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(VariantsService *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    // Idle with no variants the row takes no space.
    Q_PROPERTY(bool shown READ shown NOTIFY lookChanged)
    // In flight before the first variant: three waiting tiles.
    Q_PROPERTY(bool showsPlaceholders READ showsPlaceholders NOTIFY lookChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY lookChanged)
    Q_PROPERTY(bool showsClear READ showsClear NOTIFY lookChanged)
public:
    explicit VariantsRowState(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    VariantsService *service() const { return m_service; }
    void setService(VariantsService *service);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);

    bool shown() const;
    bool showsPlaceholders() const;
    bool showsSpinner() const;
    bool showsClear() const;

    // Posts the variant of this id into the chat as a "Variants" design, in
    // the conversation log too, and empties the row; false, and nothing
    // happens, when the row no longer holds it or a link is missing.
    Q_INVOKABLE bool promote(const QString &variantId);
    Q_INVOKABLE void clear();

    // The chat entry a promoted variant becomes: its markup in an html fence.
    static QString promotedBody(const QString &html);
    static void promote(VariantsService &service, ChatViewModel &chat, const DesignVariant &variant);

signals:
    void serviceChanged();
    void chatChanged();
    void lookChanged();

private:
    QPointer<VariantsService> m_service;
    QPointer<ChatViewModel> m_chat;
    QMetaObject::Connection m_inFlightConnection;
    QMetaObject::Connection m_variantsConnection;
};
