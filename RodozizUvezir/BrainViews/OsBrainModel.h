#pragma once

#include "Chat/ChatRecords.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>

#include <optional>

class ChatViewModel;
class ProfileStore;

// The newest HTML or SVG block of the chat, newest message first. Markers
// are tried in a fixed order ("```html", "```HTML", "```svg", "```SVG"); an
// empty block ends the search with no document.
std::optional<QString> newestDocument(const QList<ChatMessage> &messages);

// What O's brain overlay shows, recomputed on every change of the chat, the
// voice output's speaking state, the profile and the chosen style.
class OsBrainModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(QObject *voiceOutput READ voiceOutput WRITE setVoiceOutput NOTIFY voiceOutputChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    Q_PROPERTY(QString brainName READ brainName NOTIFY changed)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
    Q_PROPERTY(BrainState brainState READ brainState NOTIFY changed)
    Q_PROPERTY(QString brainStateName READ brainStateName NOTIFY changed)
    Q_PROPERTY(QString documentHTML READ documentHTML NOTIFY changed)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY changed)
    Q_PROPERTY(QString thoughtsJSON READ thoughtsJSON NOTIFY changed)
    Q_PROPERTY(double modelBillions READ modelBillions NOTIFY changed)
    Q_PROPERTY(double learnProgress READ learnProgress CONSTANT)
    Q_PROPERTY(BrainStyle brainStyle READ brainStyle WRITE setBrainStyle NOTIFY brainStyleChanged)
    Q_PROPERTY(QStringList styleNames READ styleNames CONSTANT)

public:
    enum class BrainState { Idle, Thinking, Speaking };
    Q_ENUM(BrainState)
    enum class BrainStyle { Metal, Apple };
    Q_ENUM(BrainStyle)

    static constexpr char styleKey[] = "oBrainStyle";

    explicit OsBrainModel(QObject *parent = nullptr);

    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    QObject *voiceOutput() const { return m_voiceOutput; }
    void setVoiceOutput(QObject *voiceOutput);
    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);

    QString brainName() const { return m_brainName; }
    QString avatarLetter() const { return m_avatarLetter; }
    BrainState brainState() const { return m_state; }
    QString brainStateName() const;
    QString documentHTML() const { return m_document; }
    bool hasDocument() const { return !m_document.isEmpty(); }
    QString thoughtsJSON() const { return m_thoughts; }
    double modelBillions() const { return m_modelBillions; }
    double learnProgress() const { return 1.0; }
    BrainStyle brainStyle() const { return m_style; }
    // Each choice in the picker is written to the user defaults.
    void setBrainStyle(BrainStyle style);
    QStringList styleNames() const;

    Q_INVOKABLE double pageHeight(double height) const;
    Q_INVOKABLE double cardHeight(double height) const;
    // The overlay addresses O while it shows.
    Q_INVOKABLE void appeared();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void chatChanged();
    void voiceOutputChanged();
    void profileStoreChanged();
    void changed();
    void brainStyleChanged();

private slots:
    void recompute();

private:
    bool isSpeaking() const;

    QPointer<ChatViewModel> m_chat;
    QPointer<QObject> m_voiceOutput;
    QPointer<ProfileStore> m_profileStore;
    QList<QMetaObject::Connection> m_chatLinks;
    QMetaObject::Connection m_voiceLink;
    QMetaObject::Connection m_profileLink;

    QString m_brainName;
    QString m_avatarLetter;
    BrainState m_state = BrainState::Idle;
    QString m_document;
    QString m_thoughts = QStringLiteral("[]");
    double m_modelBillions = 7.0;
    BrainStyle m_style = BrainStyle::Metal;
};
