#pragma once

#include "VoiceStateReader.h"

#include <QString>

#include <optional>

// The voice quality section at the top of the frontier card: the voice tier
// in use, the OpenAI card's key state and the Personal Voice row. The
// ElevenLabs key itself is one of the page's keys, and Enable is the page's
// own task; this only reads and draws.
class VoiceQualityModel : public VoiceStateReader
{
    Q_OBJECT
    Q_PROPERTY(QString currentTierLine READ currentTierLine NOTIFY tierChanged)

    Q_PROPERTY(bool openAIKeyOnFile READ openAIKeyOnFile NOTIFY tierChanged)
    Q_PROPERTY(QString openAIBadge READ openAIBadge NOTIFY tierChanged)
    // Palette roles.
    Q_PROPERTY(QString openAIBadgeRole READ openAIBadgeRole NOTIFY tierChanged)
    Q_PROPERTY(double openAIBadgeTintOpacity READ openAIBadgeTintOpacity NOTIFY tierChanged)
    Q_PROPERTY(QString openAIStatusIcon READ openAIStatusIcon NOTIFY tierChanged)
    Q_PROPERTY(QString openAIStatusIconRole READ openAIStatusIconRole NOTIFY tierChanged)
    Q_PROPERTY(QString openAIStatusText READ openAIStatusText NOTIFY tierChanged)

    Q_PROPERTY(QString personalVoiceBlurb READ personalVoiceBlurb NOTIFY tierChanged)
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
    void tierChanged();
    void personalVoiceChanged();
};
