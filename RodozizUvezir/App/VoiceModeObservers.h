#pragma once

#include "VoiceInput/VoiceModeService.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>

// The root view's two voice observers: each "dazeror.voiceModeToggle" starts
// one toggle of the voice loop and each "dazeror.voiceModeInterrupt" one
// interrupt, each in a task of its own that the observer does not wait for.
// Without a voice service both do nothing. A view that sets no service finds
// the application's VoiceModeService by type name.
class VoiceModeObservers : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(VoiceModeService *voiceMode READ voiceMode WRITE setVoiceMode NOTIFY voiceModeChanged)
public:
    explicit VoiceModeObservers(QObject *parent = nullptr);

    VoiceModeService *voiceMode() const { return m_voiceMode; }
    void setVoiceMode(VoiceModeService *voiceMode);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void voiceModeChanged();

private:
    void onPosted(const QString &name, const QVariantMap &userInfo);

    QPointer<VoiceModeService> m_voiceMode;
};
