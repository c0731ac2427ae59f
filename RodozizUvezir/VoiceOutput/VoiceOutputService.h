#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

// Spoken replies, as the chat engine and the chat pane's speak chips see them.
class VoiceOutputService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    // The message the last speak call was for, as its id text, or null.
    Q_PROPERTY(QVariant currentMessageID READ currentMessageIDValue NOTIFY currentMessageIDChanged)
public:
    // Speaks the text in the agent's voice; returns at once and keeps its
    // failures to itself. `fastPath` asks for the lowest-latency voice.
    virtual void speak(const QString &text, const std::optional<QUuid> &messageID,
                       const std::optional<QString> &agentID, bool fastPath) = 0;
    // Stops every output at once; overrides stop their players, then call this.
    virtual void stopAll() { setSpeaking(false); }

    bool isSpeaking() const { return m_isSpeaking; }
    const std::optional<QUuid> &currentMessageID() const { return m_currentMessageID; }

signals:
    void isSpeakingChanged();
    void currentMessageIDChanged();

protected:
    explicit VoiceOutputService(QObject *parent = nullptr) : QObject(parent) {}
    void setSpeaking(bool speaking)
    {
        if (m_isSpeaking == speaking)
            return;
        m_isSpeaking = speaking;
        emit isSpeakingChanged();
    }
    void setCurrentMessageID(const std::optional<QUuid> &id)
    {
        if (m_currentMessageID == id)
            return;
        m_currentMessageID = id;
        emit currentMessageIDChanged();
    }

private:
    QVariant currentMessageIDValue() const
    {
        return m_currentMessageID ? QVariant(m_currentMessageID->toString(QUuid::WithoutBraces)) : QVariant();
    }

    bool m_isSpeaking = false;
    std::optional<QUuid> m_currentMessageID;
};
