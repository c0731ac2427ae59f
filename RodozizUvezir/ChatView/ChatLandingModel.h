#pragma once

#include "Chat/ChatViewModel.h"
#include "Core/Profile.h"
#include "Core/ProfileStore.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>

#include <optional>

// What the welcome screen before a design conversation decides: the
// greeting, the starter briefs, whether the brief can go, and the two ways
// out (send the brief, or only note that the landing was seen). Links left
// unset are taken from the QML environment when the view is built.
class ChatLandingModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    // The brief as typed; sending leaves it as it is.
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    Q_PROPERTY(QStringList chipSeeds READ chipSeeds CONSTANT)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
    explicit ChatLandingModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);

    const QString &draft() const { return m_draft; }
    void setDraft(const QString &draft);
    QString greeting() const;
    static QStringList chipSeeds();
    bool canSend() const { return !sendableBrief(m_draft).isEmpty(); }

    // "HI " and the display name in upper case, or "HI FRIEND" without a profile.
    static QString greetingFor(const std::optional<Profile> &profile);
    // The draft without white space and line breaks at either end.
    static QString sendableBrief(const QString &draft) { return draft.trimmed(); }

    // A starter replaces whatever was typed; nothing is sent.
    Q_INVOKABLE void pickStarter(const QString &brief);
    // Hands the trimmed brief to the engine once this call has returned (the
    // engine drops it while an earlier turn runs) and marks the landing seen.
    // A blank brief does neither.
    Q_INVOKABLE void sendAndOpenDesign();
    // Marks the landing seen without sending anything.
    Q_INVOKABLE void openPlane();

signals:
    void profileStoreChanged();
    void chatChanged();
    void draftChanged();
    void greetingChanged();
    void canSendChanged();
    // The user went on from the landing (sent a brief or opened the plane),
    // whether or not a profile could record it.
    void left();

private:
    void markSeen();

    QPointer<ProfileStore> m_profileStore;
    QPointer<ChatViewModel> m_chat;
    QMetaObject::Connection m_profileConnection;
    QString m_draft;
};
