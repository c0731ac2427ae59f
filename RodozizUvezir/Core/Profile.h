#pragma once

#include "Core/FleetSnapshot.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The kind of user the person said they are. Behaves like an enumeration and
// carries its fixed texts; stored as its raw value.
class Persona
{
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString emoji READ emoji CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QStringList setupSections READ setupSectionList CONSTANT)
public:
    enum class Value { student, professional, explorer, power };
    Q_ENUM(Value)

    // The cases, as values of this type: Persona::student.
    static const Persona student, professional, explorer, power;

    constexpr Persona() noexcept = default;
    constexpr explicit Persona(Value value) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }
    constexpr Value value() const noexcept { return m_value; }
    friend constexpr bool operator==(Persona, Persona) noexcept = default;

    // Exact, case-sensitive: "student" is a persona, "Student" is none.
    static std::optional<Persona> fromRawValue(const QString &raw);
    static const QList<Persona> &allCases();

    QString rawValue() const;
    QString displayName() const;
    QString emoji() const;
    QString subtitle() const;
    // Ids of the setup screen's sections this persona sees.
    QSet<QString> setupSections() const;

private:
    QStringList setupSectionList() const;
    Value m_value = Value::student;
};

inline constexpr Persona Persona::student{Persona::Value::student};
inline constexpr Persona Persona::professional{Persona::Value::professional};
inline constexpr Persona Persona::explorer{Persona::Value::explorer};
inline constexpr Persona Persona::power{Persona::Value::power};

size_t qHash(Persona persona, size_t seed = 0) noexcept;

// Per-agent voice, focus topics, liked and disliked reply texts and extra
// instructions. Lists keep insertion order and duplicates. `savedExamples`
// marks the liked texts the user starred; it is optional in the file and
// written only when it holds something, so older files read and write alike.
class AgentPreferences
{
    Q_GADGET
    Q_PROPERTY(QString voice MEMBER voice)
    Q_PROPERTY(QStringList focus MEMBER focus)
    Q_PROPERTY(QStringList examples MEMBER examples)
    Q_PROPERTY(QStringList negativeExamples MEMBER negativeExamples)
    Q_PROPERTY(QString customInstructions MEMBER customInstructions)
    Q_PROPERTY(QStringList savedExamples MEMBER savedExamples)
public:
    QString voice;
    QStringList focus;
    QStringList examples;
    QStringList negativeExamples;
    QString customInstructions;
    QStringList savedExamples;

    // All five keys are required; "savedExamples" is optional.
    static std::optional<AgentPreferences> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const AgentPreferences &, const AgentPreferences &) = default;
};

// The user's settings and first-run progress. A plain value: all policy on
// changing it (clamps, trimming, saving) lives in ProfileStore.
class Profile
{
    Q_GADGET
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString localBrainName MEMBER localBrainName)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QVariantMap agentPreferences READ agentPreferencesMap)
    Q_PROPERTY(QVariantMap connectedLanes READ connectedLanesMap)
    Q_PROPERTY(bool didSeeSetup MEMBER didSeeSetup)
    Q_PROPERTY(bool didSeeChatLanding MEMBER didSeeChatLanding)
    Q_PROPERTY(bool didSeeOrchestration MEMBER didSeeOrchestration)
    Q_PROPERTY(bool voiceGuidance MEMBER voiceGuidance)
    Q_PROPERTY(bool autoSpeakAgentMessages MEMBER autoSpeakAgentMessages)
    Q_PROPERTY(bool localOnly MEMBER localOnly)
    Q_PROPERTY(bool voiceModeEnabled MEMBER voiceModeEnabled)
    Q_PROPERTY(bool voiceModeContinuous MEMBER voiceModeContinuous)
    Q_PROPERTY(double voiceModeSilenceThreshold MEMBER voiceModeSilenceThreshold)
    Q_PROPERTY(QVariant elevenLabsVoiceId READ elevenLabsVoiceIdValue)
    Q_PROPERTY(QVariant openaiVoiceId READ openaiVoiceIdValue)
    Q_PROPERTY(bool personalVoiceEnabled MEMBER personalVoiceEnabled)
    Q_PROPERTY(QVariant personalVoiceID READ personalVoiceIDValue)
    Q_PROPERTY(QVariantMap seenCoachMarks READ seenCoachMarksMap)
    Q_PROPERTY(bool tensorSplitEnabled MEMBER tensorSplitEnabled)
    Q_PROPERTY(QString llmSortMode MEMBER llmSortMode)
    Q_PROPERTY(bool adapterUpdatesEnabled MEMBER adapterUpdatesEnabled)
    Q_PROPERTY(qint64 adapterUpdateIntervalMinutes MEMBER adapterUpdateIntervalMinutes)
    Q_PROPERTY(QString adapterManifestURL MEMBER adapterManifestURL)
    Q_PROPERTY(bool soulEditingHints MEMBER soulEditingHints)
    Q_PROPERTY(bool didChooseBrain MEMBER didChooseBrain)
    Q_PROPERTY(QVariant chosenBrainTier READ chosenBrainTierValue)
    Q_PROPERTY(QVariant chosenBrainModelID READ chosenBrainModelIDValue)
    Q_PROPERTY(bool didSeeFleetScan MEMBER didSeeFleetScan)
    Q_PROPERTY(bool didConsentToFleetScan MEMBER didConsentToFleetScan)
    Q_PROPERTY(bool hasFleetSnapshot READ hasFleetSnapshot)
    Q_PROPERTY(QVariant persona READ personaValue)
    Q_PROPERTY(QVariant ssoProvider READ ssoProviderValue)
    Q_PROPERTY(bool didPickPersona MEMBER didPickPersona)
    Q_PROPERTY(bool didSeeConnectionDiagram MEMBER didSeeConnectionDiagram)
    Q_PROPERTY(bool didSeeCastIntro MEMBER didSeeCastIntro)
public:
    static inline const QString defaultLocalBrainName = QStringLiteral("Local Brain");
    static inline const QString defaultSortMode = QStringLiteral("latest");
    // The address new profiles fetch adapter updates from (an endpoint entry).
    static QString defaultAdapterManifestURL();
    // The part of the e-mail before its first "@" (after it when the e-mail
    // starts with "@"), or "user" when nothing is left.
    static QString displayNameFromEmail(const QString &email);

    Profile() = default;
    // Every other field takes its new-profile default; an empty name is
    // derived from the e-mail.
    Profile(const QString &email, const QString &displayName, const QDateTime &createdAt);

    QString email;
    QString displayName;
    QString localBrainName = defaultLocalBrainName;
    QDateTime createdAt;
    QMap<QString, AgentPreferences> agentPreferences;
    QMap<QString, bool> connectedLanes;
    bool didSeeSetup = false;
    bool didSeeChatLanding = false;
    bool didSeeOrchestration = false;
    bool voiceGuidance = true;
    bool autoSpeakAgentMessages = true;
    bool localOnly = false;
    bool voiceModeEnabled = true;
    bool voiceModeContinuous = false;
    double voiceModeSilenceThreshold = 1.5;
    std::optional<QString> elevenLabsVoiceId;
    std::optional<QString> openaiVoiceId;
    bool personalVoiceEnabled = false;
    std::optional<QString> personalVoiceID;
    QMap<QString, bool> seenCoachMarks;
    bool tensorSplitEnabled = false;
    QString llmSortMode = defaultSortMode;
    bool adapterUpdatesEnabled = true;
    qint64 adapterUpdateIntervalMinutes = 15;
    QString adapterManifestURL = defaultAdapterManifestURL();
    bool soulEditingHints = true;
    bool didChooseBrain = false;
    std::optional<qint64> chosenBrainTier;
    std::optional<QString> chosenBrainModelID;
    bool didSeeFleetScan = false;
    bool didConsentToFleetScan = false;
    std::optional<FleetSnapshot> fleetSnapshot;
    std::optional<Persona> persona;
    std::optional<QString> ssoProvider;
    bool didPickPersona = false;
    bool didSeeConnectionDiagram = false;
    bool didSeeCastIntro = false;

    // Strict: "email" is required; any present key of the wrong type, a date
    // that is not "YYYY-MM-DDThh:mm:ssZ", an incomplete agent preference or an
    // invalid snapshot fails the whole read. Missing keys take their defaults
    // (the connection-diagram and cast-intro flags count as seen); nothing is
    // clamped. An unknown persona text reads as no persona.
    static std::optional<Profile> fromJson(const QJsonObject &object, QString *error = nullptr);
    // Every key; the eight optional ones only when present, never null.
    QJsonObject toJson() const;

    friend bool operator==(const Profile &, const Profile &) = default;

private:
    QVariantMap agentPreferencesMap() const;
    QVariantMap connectedLanesMap() const;
    QVariantMap seenCoachMarksMap() const;
    QVariant elevenLabsVoiceIdValue() const;
    QVariant openaiVoiceIdValue() const;
    QVariant personalVoiceIDValue() const;
    QVariant chosenBrainTierValue() const;
    QVariant chosenBrainModelIDValue() const;
    QVariant personaValue() const;
    QVariant ssoProviderValue() const;
    bool hasFleetSnapshot() const { return fleetSnapshot.has_value(); }
};
