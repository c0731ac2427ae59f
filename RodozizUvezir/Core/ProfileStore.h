#pragma once

#include "Core/Profile.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The one owner of the user's optional profile, kept in "profile.json" in the
// studio's folder. Every change is published and saved at once (the whole
// file, atomically, mode 600); a failed read means no profile, a failed save
// or sign-up leaves a text in lastError. Construction only reads, so a
// short-lived store that looks at one setting is cheap and writes nothing.
class ProfileStore : public QObject
{
    Q_OBJECT
    // The profile as a Profile value, or null before sign-up and after reset.
    Q_PROPERTY(QVariant profile READ profileValue NOTIFY profileChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    // The last save or sign-up failure as text, or null.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    static inline const QString invalidEmailMessage = QStringLiteral("Please enter a valid email");
    static inline const QString saveFailedPrefix = QStringLiteral("profile save failed: ");

    explicit ProfileStore(QObject *parent = nullptr);

    // "profile.json" in AppPaths::appSupport().
    static QString profilePath();

    const std::optional<Profile> &profile() const { return m_profile; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool hasProfile() const { return m_profile.has_value(); }

    // A screen's own message for the user, shown where lastError shows.
    void setLastError(std::optional<QString> error);

    // Life cycle and file.
    Q_INVOKABLE void load();
    Q_INVOKABLE void save();
    // Deletes the file and forgets the profile; lastError keeps its value.
    Q_INVOKABLE void reset();
    // Trims the e-mail; refuses one without "@". An empty display name is
    // derived from the e-mail; an empty provider is stored as none. Replaces
    // any earlier profile entirely.
    Q_INVOKABLE void createProfile(const QString &email, const QString &ssoProvider,
                                   const QString &displayName = QString());

    // Changes the profile in place, publishes it once and saves once. Nothing
    // happens without a profile. Every other change goes through here.
    void update(const std::function<void(Profile &)> &change);

    // First-run marks and in-place operations.
    void setPersona(Persona persona);
    Q_INVOKABLE void markConnectionDiagramSeen();
    Q_INVOKABLE void markSetupDone();
    Q_INVOKABLE void markCastIntroSeen();
    Q_INVOKABLE void markChatLandingSeen();
    Q_INVOKABLE void markOrchestrationSeen();
    void markBrainChosen(std::optional<qint64> tier, std::optional<QString> modelID);
    // Keeps the snapshot only when the user consented; otherwise only notes
    // that the step was seen, keeping any earlier snapshot.
    void recordFleetScan(const std::optional<FleetSnapshot> &snapshot);
    Q_INVOKABLE void skipFleetScan();
    Q_INVOKABLE void setLane(const QString &laneID, bool connected);
    void updateAgentPreferences(const QString &agentID, const AgentPreferences &preferences);
    Q_INVOKABLE void appendExample(const QString &agentID, const QString &text);
    Q_INVOKABLE void appendNegativeExample(const QString &agentID, const QString &text);
    // Removes every copy of the text from all of the agent's example lists.
    Q_INVOKABLE void removeExample(const QString &agentID, const QString &text);

    // Setters with their rules.
    Q_INVOKABLE void setVoiceGuidance(bool on);
    Q_INVOKABLE void setAutoSpeakAgentMessages(bool on);
    Q_INVOKABLE void setLocalOnly(bool on);
    // Trimmed; empty becomes "Local Brain".
    Q_INVOKABLE void setLocalBrainName(const QString &name);
    Q_INVOKABLE void setVoiceModeEnabled(bool on);
    Q_INVOKABLE void setVoiceModeContinuous(bool on);
    // Clamped to 1...3 seconds; not a number becomes 3.
    Q_INVOKABLE void setVoiceModeSilenceThreshold(double seconds);
    // Empty clears the voice; any other text is kept untrimmed.
    Q_INVOKABLE void setElevenLabsVoiceId(const QString &voiceID);
    Q_INVOKABLE void setOpenAIVoiceId(const QString &voiceID);
    Q_INVOKABLE void setPersonalVoiceEnabled(bool on);
    Q_INVOKABLE void setPersonalVoiceID(const QString &voiceID);
    Q_INVOKABLE void setTensorSplitEnabled(bool on);
    Q_INVOKABLE void setLLMSortMode(const QString &mode);
    Q_INVOKABLE void setAdapterUpdatesEnabled(bool on);
    // At least 5 minutes.
    Q_INVOKABLE void setAdapterUpdateIntervalMinutes(qint64 minutes);
    // Trimmed; empty becomes the default manifest address. Not validated here.
    Q_INVOKABLE void setAdapterManifestURL(const QString &address);
    Q_INVOKABLE void markCoachMarkSeen(const QString &coachMarkID);

    // Queries.
    Q_INVOKABLE bool coachMarkSeen(const QString &coachMarkID) const;
    Q_INVOKABLE bool hasAnyLaneConnected() const;
    // SHA-256 of the lower-cased e-mail; empty without a profile.
    Q_INVOKABLE QString userHash() const;
    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
    static QString publicSha256(const QString &text);

signals:
    void profileChanged();
    void lastErrorChanged();

private:
    QVariant profileValue() const;
    QVariant lastErrorValue() const;
    void setProfile(std::optional<Profile> profile);
    void editPreferences(const QString &agentID, const std::function<void(AgentPreferences &)> &edit);
    bool keepUnreadableFileAside(QString *error);

    std::optional<Profile> m_profile;
    std::optional<QString> m_lastError;
    // The file on disk failed to read; it is moved aside before it is replaced.
    bool m_fileUnreadable = false;
};
