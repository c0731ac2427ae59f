#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ProfileStore;
class VoiceOutputService;

// The voice quality section at the top of the frontier card: the voice tier
// in use, the OpenAI card's key state and the Personal Voice row. The
// ElevenLabs key itself is one of the page's keys, and Enable is the page's
// own task; this only reads and draws.
class VoiceQualityModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentTierLine READ currentTierLine NOTIFY voiceOutputChanged)

    Q_PROPERTY(bool openAIKeyOnFile READ openAIKeyOnFile NOTIFY voiceOutputChanged)
    Q_PROPERTY(QString openAIBadge READ openAIBadge NOTIFY voiceOutputChanged)
    // Palette roles.
    Q_PROPERTY(QString openAIBadgeRole READ openAIBadgeRole NOTIFY voiceOutputChanged)
    Q_PROPERTY(double openAIBadgeTintOpacity READ openAIBadgeTintOpacity NOTIFY voiceOutputChanged)
    Q_PROPERTY(QString openAIStatusIcon READ openAIStatusIcon NOTIFY voiceOutputChanged)
    Q_PROPERTY(QString openAIStatusIconRole READ openAIStatusIconRole NOTIFY voiceOutputChanged)
    Q_PROPERTY(QString openAIStatusText READ openAIStatusText NOTIFY voiceOutputChanged)

    Q_PROPERTY(QString personalVoiceBlurb READ personalVoiceBlurb NOTIFY voiceOutputChanged)
    // "active", "available" or "none".
    Q_PROPERTY(QString personalVoiceState READ personalVoiceState NOTIFY personalVoiceChanged)
    // A status dot role: "green", "orange" or "red".
    Q_PROPERTY(QString personalVoiceDot READ personalVoiceDot NOTIFY personalVoiceChanged)
    Q_PROPERTY(QString personalVoiceText READ personalVoiceText NOTIFY personalVoiceChanged)
    Q_PROPERTY(QString personalVoiceTextRole READ personalVoiceTextRole NOTIFY personalVoiceChanged)
    // Empty when the row has no button.
    Q_PROPERTY(QString personalVoiceButton READ personalVoiceButton NOTIFY personalVoiceChanged)

public:
    enum class PersonalVoiceState { active, available, none };

    struct PersonalVoiceRow
    {
        PersonalVoiceState state = PersonalVoiceState::none;
        QString dot;
        QString text;
        QString textRole;
        QString button;

        bool operator==(const PersonalVoiceRow &) const = default;
    };

    // The display name decides first: without one the row is "none",
    // whatever the profile says.
    static PersonalVoiceRow personalVoiceRow(const std::optional<QString> &displayName, bool enabled);

    // What the System Settings links answer here: there are no such panes.
    static inline const QString settingsUnavailable = QStringLiteral("unavailable on this platform");

    explicit VoiceQualityModel(QObject *parent = nullptr);

    void setProfileStore(ProfileStore *store);
    void setVoiceOutput(VoiceOutputService *voiceOutput);

    QString currentTierLine() const;
    bool openAIKeyOnFile() const;
    QString openAIBadge() const { return openAIKeyOnFile() ? QStringLiteral("active") : QStringLiteral("ok"); }
    QString openAIBadgeRole() const { return openAIKeyOnFile() ? QStringLiteral("success") : QStringLiteral("purple"); }
    double openAIBadgeTintOpacity() const { return openAIKeyOnFile() ? 1.0 : 0.6; }
    QString openAIStatusIcon() const
    {
        return openAIKeyOnFile() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.down");
    }
    QString openAIStatusIconRole() const
    {
        return openAIKeyOnFile() ? QStringLiteral("success") : QStringLiteral("textSecondary");
    }
    QString openAIStatusText() const
    {
        return openAIKeyOnFile() ? QStringLiteral("Key on file") : QStringLiteral("Use OpenAI field below");
    }

    QString personalVoiceBlurb() const;
    PersonalVoiceRow currentPersonalVoiceRow() const;
    QString personalVoiceState() const;
    QString personalVoiceDot() const { return currentPersonalVoiceRow().dot; }
    QString personalVoiceText() const { return currentPersonalVoiceRow().text; }
    QString personalVoiceTextRole() const { return currentPersonalVoiceRow().textRole; }
    QString personalVoiceButton() const { return currentPersonalVoiceRow().button; }

    // Disable: the profile's flag only; the voice id stays and nothing is probed.
    Q_INVOKABLE void disablePersonalVoice();
    // Both open nothing here and say why.
    Q_INVOKABLE QString openAppleAccessibilitySettings() const { return settingsUnavailable; }
    Q_INVOKABLE QString openPersonalVoiceSettings() const { return settingsUnavailable; }

signals:
    void voiceOutputChanged();
    void personalVoiceChanged();

private:
    QPointer<ProfileStore> m_profileStore;
    QPointer<VoiceOutputService> m_voiceOutput;
};
