#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Tagged voice capture, as the chat engine sees it.
class VoiceCaptureTagsService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
public:
    virtual bool isCapturing() const = 0;
    // speaker "user" or "assistant"; source "voice-mode" or "typed". Writes
    // only while capturing and for a text that is not blank.
    virtual void recordTurn(const QString &speaker, const std::optional<QString> &agentID, const QString &text,
                            const QString &source) = 0;

signals:
    void isCapturingChanged();

protected:
    explicit VoiceCaptureTagsService(QObject *parent = nullptr) : QObject(parent) {}
};
