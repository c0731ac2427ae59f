#pragma once

#include "VoiceRows.h"
#include "VoiceStateReader.h"

#include <QString>
#include <QStringList>

#include <functional>

// The privacy card's voice rows: playback, auto-speech, the tier line with
// its hint, the cloud voice picker and hands-free voice mode. Every value is
// read from the profile and the voice output as it is now, and every action
// goes straight to a profile setter, so nothing is pending when the page goes.
class VoiceSettingsModel : public VoiceStateReader
{
    Q_OBJECT
    Q_PROPERTY(bool voiceGuidance READ voiceGuidance NOTIFY settingsChanged)
    Q_PROPERTY(bool autoSpeakAgentMessages READ autoSpeakAgentMessages NOTIFY settingsChanged)
    Q_PROPERTY(bool voiceModeEnabled READ voiceModeEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool voiceModeContinuous READ voiceModeContinuous NOTIFY settingsChanged)
    Q_PROPERTY(double voiceModeSilenceThreshold READ voiceModeSilenceThreshold NOTIFY settingsChanged)
    Q_PROPERTY(QString thresholdLabel READ thresholdLabel NOTIFY settingsChanged)
    Q_PROPERTY(bool canRaiseThreshold READ canRaiseThreshold NOTIFY settingsChanged)
    Q_PROPERTY(bool canLowerThreshold READ canLowerThreshold NOTIFY settingsChanged)
    Q_PROPERTY(QString continuousCaption READ continuousCaption NOTIFY settingsChanged)

    Q_PROPERTY(QString tierIcon READ tierIcon NOTIFY tierChanged)
    // A palette role.
    Q_PROPERTY(QString tierColourRole READ tierColourRole NOTIFY tierChanged)
    Q_PROPERTY(double tierOpacity READ tierOpacity NOTIFY tierChanged)
    Q_PROPERTY(QString tierLine READ tierLine NOTIFY tierChanged)
    // Empty when no hint applies.
    Q_PROPERTY(QString hintLine READ hintLine NOTIFY tierChanged)

    // The picker's menu texts, empty when no cloud voice is on file.
    Q_PROPERTY(QStringList pickerOptions READ pickerOptions NOTIFY pickerChanged)
    // -1 when the stored voice is none of the options.
    Q_PROPERTY(int pickerMarkedIndex READ pickerMarkedIndex NOTIFY pickerChanged)

public:
    // `refreshVoicePick` asks the voice output to pick again; the page routes
    // it, so a test can stand in for it.
    explicit VoiceSettingsModel(std::function<void()> refreshVoicePick, QObject *parent = nullptr);

    bool voiceGuidance() const;
    bool autoSpeakAgentMessages() const;
    bool voiceModeEnabled() const;
    bool voiceModeContinuous() const;
    double voiceModeSilenceThreshold() const;
    QString thresholdLabel() const { return VoiceRows::thresholdLabel(voiceModeSilenceThreshold()); }
    bool canRaiseThreshold() const { return voiceModeSilenceThreshold() < VoiceRows::thresholdMaximum; }
    bool canLowerThreshold() const { return voiceModeSilenceThreshold() > VoiceRows::thresholdMinimum; }
    QString continuousCaption() const { return VoiceRows::continuousCaption(voiceModeContinuous()); }

    QString tierIcon() const { return look().icon; }
    QString tierColourRole() const { return look().colourRole; }
    double tierOpacity() const { return look().opacity; }
    QString tierLine() const;
    QString hintLine() const;

    QStringList pickerOptions() const;
    int pickerMarkedIndex() const;

    Q_INVOKABLE void setVoiceGuidance(bool on);
    Q_INVOKABLE void setAutoSpeakAgentMessages(bool on);
    Q_INVOKABLE void setVoiceModeEnabled(bool on);
    Q_INVOKABLE void setVoiceModeContinuous(bool on);
    // One stepper press: +1 raises, -1 lowers the stored threshold by 0.1.
    Q_INVOKABLE void stepSilenceThreshold(int direction);
    // The picker's item at `index`: stored as the profile's voice, then the
    // voice output picks again, with or without a profile.
    Q_INVOKABLE void pickVoice(int index);

signals:
    void settingsChanged();
    void tierChanged();
    void pickerChanged();

private:
    struct Flags
    {
        bool elevenLabs = false;
        bool openAI = false;
        bool premium = false;
    };
    Flags flags() const;
    VoiceRows::TierLook look() const;
    VoiceRows::Picker picker() const;

    std::function<void()> m_refreshVoicePick;
};
