/*
 * Loads the user's profile from its file when constructed, holds it in memory and writes it back
 * whole after each change. Every change method goes through update, which copies the profile,
 * applies the change, publishes it only if the result differs, and then saves. Saving first makes
 * sure the folder exists and moves aside a file that failed to read. It then writes atomically and
 * tightens the file's permissions. On success it clears lastError; on any failure it puts the
 * failing step's text there. A file that could not be read leaves the store with no profile, so
 * nothing is saved until a profile is created.
 */
#include "ProfileStore.h"

#include "Core/AppPaths.h"
#include "Platform/Diagnostics.h"
#include "Platform/Json.h"
#include "Platform/UnreadableFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString profileStoreTag = QStringLiteral("ProfileStore");

struct FileRead
{
    std::optional<Profile> profile;
    // A regular file is there but does not hold a valid profile.
    bool unreadable = false;
};

// Three outcomes: a path that is not a regular file (missing, or a folder) gives no profile and is
// not unreadable. A file that cannot be opened is unreadable. So is one that is not a JSON object
// or that Profile::fromJson rejects.
FileRead readProfileFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, true};
    const auto object = Json::parseObject(file.readAll());
    auto profile = object ? Profile::fromJson(*object) : std::nullopt;
    const bool unreadable = !profile.has_value();
    return {std::move(profile), unreadable};
}

} // namespace

ProfileStore::ProfileStore(QObject *parent)
    : QObject(parent)
{
    // A failure here shows at the first save.
    AppPaths::ensureAppSupport();
    load();
}

QString ProfileStore::profilePath()
{
    return AppPaths::appSupport() + QStringLiteral("/profile.json");
}

QVariant ProfileStore::profileValue() const
{
    return m_profile ? QVariant::fromValue(*m_profile) : QVariant();
}

QVariant ProfileStore::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}

void ProfileStore::setProfile(std::optional<Profile> profile)
{
    if (profile == m_profile)
        return;
    m_profile = std::move(profile);
    emit profileChanged();
}

void ProfileStore::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

// The unreadable flag is set before publishing, so a profileChanged handler that saves already
// sees the right state of the file.
void ProfileStore::load()
{
    FileRead read = readProfileFile(profilePath());
    m_fileUnreadable = read.unreadable;
    setProfile(std::move(read.profile));
}

// Without a profile nothing is written and lastError keeps its value. The three steps
// short-circuit, so the error text comes from the first step that failed; the permission step's
// result is not checked.
void ProfileStore::save()
{
    if (!m_profile)
        return;
    const QString path = profilePath();
    QString error;
    if (!AppPaths::ensureAppSupport(&error) || !keepUnreadableFileAside(&error)
        || !Json::writeFileAtomically(path, m_profile->toJson(), &error)) {
        setLastError(saveFailedPrefix + error);
        return;
    }
    AppPaths::tightenPermissions(path);
    setLastError(std::nullopt);
}

// A profile that another tool wrote in a form we cannot read still holds the
// user's settings; it is kept beside the new file instead of being replaced.
bool ProfileStore::keepUnreadableFileAside(QString *error)
{
    // The file is read again because it may have been replaced or removed since load. If it now
    // reads, or is gone, nothing is moved; a readable file is then simply overwritten.
    if (!m_fileUnreadable)
        return true;
    const QString path = profilePath();
    const FileRead current = readProfileFile(path);
    if (!current.unreadable) {
        m_fileUnreadable = false;
        return true;
    }
    const std::optional<QString> aside = UnreadableFile::keepAside(path, error);
    // The flag stays set on failure, so the next save tries to move the file again before writing.
    if (!aside)
        return false;
    m_fileUnreadable = false;
    Diagnostics::log(profileStoreTag, QStringLiteral("unreadable profile kept as ") + QFileInfo(*aside).fileName());
    return true;
}

void ProfileStore::reset()
{
    // The result of the removal is ignored. The flag is cleared because the unreadable file, if
    // removed, no longer needs keeping.
    QFile::remove(profilePath());
    m_fileUnreadable = false;
    setProfile(std::nullopt);
}

void ProfileStore::createProfile(const QString &email, const QString &ssoProvider, const QString &displayName)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('@'))) {
        setLastError(invalidEmailMessage);
        return;
    }
    Profile profile(trimmed, displayName, QDateTime::currentDateTimeUtc());
    if (!ssoProvider.isEmpty())
        profile.ssoProvider = ssoProvider;
    setProfile(std::move(profile));
    save();
}

void ProfileStore::update(const std::function<void(Profile &)> &change)
{
    if (!m_profile)
        return;
    // Working on a copy lets setProfile compare old and new, so a change that alters nothing emits
    // no signal. The file is still rewritten.
    Profile next = *m_profile;
    change(next);
    setProfile(std::move(next));
    save();
}

void ProfileStore::setPersona(Persona persona)
{
    // The diagram flag is reset even when the same persona is picked again.
    update([persona](Profile &p) {
        p.persona = persona;
        p.didPickPersona = true;
        // A new persona changes what the diagram shows, so it is shown again.
        p.didSeeConnectionDiagram = false;
    });
}

void ProfileStore::markConnectionDiagramSeen()
{
    update([](Profile &p) { p.didSeeConnectionDiagram = true; });
}

void ProfileStore::markSetupDone()
{
    update([](Profile &p) { p.didSeeSetup = true; });
}

void ProfileStore::markCastIntroSeen()
{
    update([](Profile &p) { p.didSeeCastIntro = true; });
}

void ProfileStore::markChatLandingSeen()
{
    update([](Profile &p) { p.didSeeChatLanding = true; });
}

void ProfileStore::markOrchestrationSeen()
{
    update([](Profile &p) { p.didSeeOrchestration = true; });
}

void ProfileStore::markBrainChosen(std::optional<qint64> tier, std::optional<QString> modelID)
{
    // Passing no tier or no model clears an earlier choice rather than keeping it.
    update([&](Profile &p) {
        p.didChooseBrain = true;
        p.chosenBrainTier = tier;
        p.chosenBrainModelID = modelID;
    });
}

void ProfileStore::recordFleetScan(const std::optional<FleetSnapshot> &snapshot)
{
    update([&](Profile &p) {
        p.didSeeFleetScan = true;
        // No snapshot, or one without consent, leaves any earlier snapshot and the consent flag as
        // they were.
        if (snapshot && snapshot->consented) {
            p.didConsentToFleetScan = true;
            p.fleetSnapshot = snapshot;
        }
    });
}

void ProfileStore::skipFleetScan()
{
    update([](Profile &p) { p.didSeeFleetScan = true; });
}

void ProfileStore::setLane(const QString &laneID, bool connected)
{
    // A lane switched off stays in the map as false, which is why hasAnyLaneConnected looks at the
    // values.
    update([&](Profile &p) { p.connectedLanes.insert(laneID, connected); });
}

void ProfileStore::updateAgentPreferences(const QString &agentID, const AgentPreferences &preferences)
{
    update([&](Profile &p) { p.agentPreferences.insert(agentID, preferences); });
}

void ProfileStore::editPreferences(const QString &agentID, const std::function<void(AgentPreferences &)> &edit)
{
    update([&](Profile &p) {
        // For an agent with no entry, value() yields default AgentPreferences, so the first edit
        // creates an entry whose other fields are empty.
        AgentPreferences preferences = p.agentPreferences.value(agentID);
        edit(preferences);
        p.agentPreferences.insert(agentID, preferences);
    });
}

void ProfileStore::appendExample(const QString &agentID, const QString &text)
{
    editPreferences(agentID, [&](AgentPreferences &preferences) { preferences.examples.append(text); });
}

void ProfileStore::appendNegativeExample(const QString &agentID, const QString &text)
{
    editPreferences(agentID, [&](AgentPreferences &preferences) { preferences.negativeExamples.append(text); });
}

void ProfileStore::removeExample(const QString &agentID, const QString &text)
{
    editPreferences(agentID, [&](AgentPreferences &preferences) {
        // Every copy of the text is removed from all three lists. For an unknown agent, this still
        // stores an empty entry.
        preferences.examples.removeAll(text);
        preferences.negativeExamples.removeAll(text);
        preferences.savedExamples.removeAll(text);
    });
}

void ProfileStore::setVoiceGuidance(bool on)
{
    update([on](Profile &p) { p.voiceGuidance = on; });
}

void ProfileStore::setAutoSpeakAgentMessages(bool on)
{
    update([on](Profile &p) { p.autoSpeakAgentMessages = on; });
}

void ProfileStore::setLocalOnly(bool on)
{
    update([on](Profile &p) { p.localOnly = on; });
}

void ProfileStore::setLocalBrainName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // For example, "  Lab  " becomes "Lab", and "   " becomes "Local Brain".
    update([&](Profile &p) { p.localBrainName = trimmed.isEmpty() ? Profile::defaultLocalBrainName : trimmed; });
}

void ProfileStore::setVoiceModeEnabled(bool on)
{
    update([on](Profile &p) { p.voiceModeEnabled = on; });
}

void ProfileStore::setVoiceModeContinuous(bool on)
{
    update([on](Profile &p) { p.voiceModeContinuous = on; });
}

void ProfileStore::setVoiceModeSilenceThreshold(double seconds)
{
    // NaN, which fails every comparison, is caught first. Otherwise 0.5 becomes 1.0, 2.2 stays
    // 2.2, 7 or +infinity becomes 3.0, and -infinity becomes 1.0.
    const double clamped = std::isnan(seconds) ? 3.0 : std::max(std::min(seconds, 3.0), 1.0);
    update([clamped](Profile &p) { p.voiceModeSilenceThreshold = clamped; });
}

void ProfileStore::setElevenLabsVoiceId(const QString &voiceID)
{
    // An empty ID is stored as no value, so toJson leaves the key out.
    update([&](Profile &p) { p.elevenLabsVoiceId = voiceID.isEmpty() ? std::nullopt : std::optional(voiceID); });
}

void ProfileStore::setOpenAIVoiceId(const QString &voiceID)
{
    update([&](Profile &p) { p.openaiVoiceId = voiceID.isEmpty() ? std::nullopt : std::optional(voiceID); });
}

void ProfileStore::setPersonalVoiceEnabled(bool on)
{
    update([on](Profile &p) { p.personalVoiceEnabled = on; });
}

void ProfileStore::setPersonalVoiceID(const QString &voiceID)
{
    update([&](Profile &p) { p.personalVoiceID = voiceID.isEmpty() ? std::nullopt : std::optional(voiceID); });
}

void ProfileStore::setTensorSplitEnabled(bool on)
{
    update([on](Profile &p) { p.tensorSplitEnabled = on; });
}

void ProfileStore::setLLMSortMode(const QString &mode)
{
    // The mode is stored as given; no check against known modes.
    update([&](Profile &p) { p.llmSortMode = mode; });
}

void ProfileStore::setAdapterUpdatesEnabled(bool on)
{
    update([on](Profile &p) { p.adapterUpdatesEnabled = on; });
}

void ProfileStore::setAdapterUpdateIntervalMinutes(qint64 minutes)
{
    // For example, 0 or a negative value becomes 5, and 30 stays 30. There is no upper limit.
    update([minutes](Profile &p) { p.adapterUpdateIntervalMinutes = std::max<qint64>(minutes, 5); });
}

void ProfileStore::setAdapterManifestURL(const QString &address)
{
    const QString trimmed = address.trimmed();
    update([&](Profile &p) { p.adapterManifestURL = trimmed.isEmpty() ? Profile::defaultAdapterManifestURL() : trimmed; });
}

void ProfileStore::markCoachMarkSeen(const QString &coachMarkID)
{
    update([&](Profile &p) { p.seenCoachMarks.insert(coachMarkID, true); });
}

bool ProfileStore::coachMarkSeen(const QString &coachMarkID) const
{
    // An ID never marked reads as false, as does any ID without a profile.
    return m_profile && m_profile->seenCoachMarks.value(coachMarkID, false);
}

bool ProfileStore::hasAnyLaneConnected() const
{
    if (!m_profile)
        return false;
    // True only if at least one lane was last set to connected.
    const QList<bool> flags = m_profile->connectedLanes.values();
    return flags.contains(true);
}

QString ProfileStore::userHash() const
{
    return m_profile ? publicSha256(m_profile->email.toLower()) : QString();
}

QString ProfileStore::publicSha256(const QString &text)
{
    // A digest is 32 bytes, and toHex writes two lower-case hex digits per byte, giving 64
    // characters.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}
