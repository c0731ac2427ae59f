#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// Spoken replies, as the chat engine sees them.
class VoiceOutputService : public QObject
{
    Q_OBJECT
public:
    // Speaks the text in the agent's voice; returns at once and keeps its
    // failures to itself. `fastPath` asks for the lowest-latency voice.
    virtual void speak(const QString &text, const std::optional<QUuid> &messageID,
                       const std::optional<QString> &agentID, bool fastPath) = 0;

protected:
    explicit VoiceOutputService(QObject *parent = nullptr) : QObject(parent) {}
};
