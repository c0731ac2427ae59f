/*
 * Converts the user profile and its nested records to and from JSON, and gives each persona its
 * fixed texts. Profile::fromJson reads plain keys through one Json::Reader, applying a default for
 * nearly every absent key. NestedReader reads the flag maps, per-agent preferences and fleet
 * snapshot through that same reader. Any recorded problem makes the read return no profile, with
 * the reader's own error taking precedence. toJson writes every field back and adds optional ones
 * only when they hold a value. The …Map and …Value accessors turn maps and optionals into
 * QVariants for property reads.
 */
#include "Profile.h"

#include "Platform/Endpoints.h"
#include "Platform/Json.h"

#include <QJsonArray>

namespace {

using Json::insertIfPresent;
using Json::variantOf;

// One persona's fixed texts; sections holds the setup section ids in the order setupSectionList
// returns them.
struct PersonaRow
{
    const char *raw;
    const char *displayName;
    const char *emoji;
    const char *subtitle;
    QStringList sections;
};

// The persona value is used as an index, so rows must follow Persona::Value's declaration order;
// each new case needs its row at the matching position.
const PersonaRow &personaRow(Persona::Value value)
{
    // Indexed by Persona::Value.
    static const PersonaRow rows[] = {
        {"student", "Student", "\U0001F393", "Free AI · fastest path · no card", {"lanes-free", "voice", "privacy"}},
        {"professional", "Professional", "\U0001F4BC", "Documents · slides · local folders",
         {"lanes-frontier", "lanes-free", "voice", "folders", "privacy"}},
        {"explorer", "Explorer", "\U0001F9ED", "Just looking around", {"lanes-free", "privacy"}},
        {"power", "Power user", "\u26A1\uFE0F", "All surfaces · expert mode",
         {"lanes-frontier", "lanes-free", "lanes-local", "voice", "folders", "privacy", "hardware",
          "adapter-updates"}},
    };
    return rows[int(value)];
}

// Fails as a whole on the first non-text entry, e.g. ["a", 2] → no value; an empty array gives an
// empty list.
std::optional<QStringList> stringList(const QJsonArray &array)
{
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isString())
            return std::nullopt;
        list.append(value.toString());
    }
    return list;
}

// A JSON object of flags, such as {"frontier": true}.
std::optional<QMap<QString, bool>> flagMap(const QJsonObject &object)
{
    QMap<QString, bool> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Any non-bool value, e.g. {"frontier": 1}, rejects the whole map rather than dropping
        // that key.
        if (!it->isBool())
            return std::nullopt;
        map.insert(it.key(), it->toBool());
    }
    return map;
}

// Reverses flagMap. QMap iterates in key order, so the written keys come out sorted.
QJsonObject flagObject(const QMap<QString, bool> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Each flag becomes a bool QVariant under the same key.
QVariantMap flagVariantMap(const QMap<QString, bool> &map)
{
    QVariantMap result;
    for (auto it = map.begin(); it != map.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Reads the keys that hold maps and nested records; the first problem wins.
class NestedReader
{
public:
    // Holds a reference, so the reader must outlive this object; fromJson keeps both on its own
    // stack.
    explicit NestedReader(Json::Reader &reader) : m_reader(reader) {}

    // An absent key gives an empty map and no error. A bad map records a problem and still returns
    // empty, leaving fromJson to reject the profile.
    QMap<QString, bool> flags(const QString &key)
    {
        const auto object = m_reader.optObject(key);
        if (!object)
            return {};
        auto map = flagMap(*object);
        if (!map)
            fail(QStringLiteral("'profile.%1' must map ids to true or false").arg(key));
        return map.value_or(QMap<QString, bool>());
    }

    // The first bad entry names its full path, e.g. "'profile.agentPreferences.writer' must be an
    // object", and stops the loop. The partial map is then discarded because the error is set.
    QMap<QString, AgentPreferences> preferences(const QString &key)
    {
        QMap<QString, AgentPreferences> map;
        const auto object = m_reader.optObject(key);
        if (!object)
            return map;
        for (auto it = object->begin(); it != object->end(); ++it) {
            // This text stands when the value is not an object; fromJson replaces it with its own
            // problem otherwise.
            QString problem = QStringLiteral("must be an object");
            const auto value = it->isObject() ? AgentPreferences::fromJson(it->toObject(), &problem) : std::nullopt;
            if (!value) {
                fail(QStringLiteral("'profile.%1.%2' %3").arg(key, it.key(), problem));
                break;
            }
            map.insert(it.key(), *value);
        }
        return map;
    }

    // Absent gives no snapshot and no error; an invalid one gives no snapshot plus the snapshot's
    // own problem.
    std::optional<FleetSnapshot> snapshot(const QString &key)
    {
        const auto object = m_reader.optObject(key);
        if (!object)
            return std::nullopt;
        QString problem;
        auto snapshot = FleetSnapshot::fromJson(*object, &problem);
        if (!snapshot)
            fail(QStringLiteral("'profile.%1' is invalid: %2").arg(key, problem));
        return snapshot;
    }

    // A reader error, from any required or mistyped plain key, outranks the first problem recorded
    // here.
    QString error() const { return m_reader.ok() ? m_error : m_reader.error(); }

private:
    // Only the earliest problem is kept.
    void fail(const QString &problem)
    {
        if (m_error.isEmpty())
            m_error = problem;
    }

    Json::Reader &m_reader;
    QString m_error;
};

} // namespace

// Compares exactly and case-sensitively against each case's raw value; an unknown text gives no
// value.
std::optional<Persona> Persona::fromRawValue(const QString &raw)
{
    for (const Persona persona : allCases()) {
        if (raw == persona.rawValue())
            return persona;
    }
    return std::nullopt;
}

const QList<Persona> &Persona::allCases()
{
    static const QList<Persona> cases = {student, professional, explorer, power};
    return cases;
}

// The raw value and display name are read as Latin-1, while emoji and subtitle go through UTF-8
// because they contain non-ASCII characters.
QString Persona::rawValue() const { return QLatin1String(personaRow(m_value).raw); }
QString Persona::displayName() const { return QLatin1String(personaRow(m_value).displayName); }
QString Persona::emoji() const { return QString::fromUtf8(personaRow(m_value).emoji); }
QString Persona::subtitle() const { return QString::fromUtf8(personaRow(m_value).subtitle); }

// A set loses the row's order; callers that need the order use setupSectionList.
QSet<QString> Persona::setupSections() const
{
    const QStringList &sections = personaRow(m_value).sections;
    return QSet<QString>(sections.begin(), sections.end());
}

QStringList Persona::setupSectionList() const { return personaRow(m_value).sections; }

// Hashes by raw value, which differs for each case.
size_t qHash(Persona persona, size_t seed) noexcept { return qHash(persona.rawValue(), seed); }

// Five keys are required and savedExamples may be absent, in which case it is read as empty.
// Reader problems are reported before list-content problems, and on any failure nothing is
// returned.
std::optional<AgentPreferences> AgentPreferences::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("preferences"));
    AgentPreferences preferences;
    preferences.voice = reader.requireString(QStringLiteral("voice"));
    const QJsonArray focus = reader.requireArray(QStringLiteral("focus"));
    const QJsonArray examples = reader.requireArray(QStringLiteral("examples"));
    const QJsonArray negative = reader.requireArray(QStringLiteral("negativeExamples"));
    preferences.customInstructions = reader.requireString(QStringLiteral("customInstructions"));
    const QJsonArray saved = reader.optArray(QStringLiteral("savedExamples")).value_or(QJsonArray());
    QString problem = reader.error();
    const auto focusList = stringList(focus);
    const auto exampleList = stringList(examples);
    const auto negativeList = stringList(negative);
    const auto savedList = stringList(saved);
    // Example: every key present but focus = ["x", 3] gives "'preferences' lists must hold only
    // texts".
    if (problem.isEmpty() && (!focusList || !exampleList || !negativeList || !savedList))
        problem = QStringLiteral("'preferences' lists must hold only texts");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    // Reached only when problem is empty, which requires all four lists to have converted, so each
    // dereference holds a value.
    preferences.focus = *focusList;
    preferences.examples = *exampleList;
    preferences.negativeExamples = *negativeList;
    preferences.savedExamples = *savedList;
    return preferences;
}

// savedExamples is left out when empty; fromJson reads an absent key as empty, so both round-trip
// the same.
QJsonObject AgentPreferences::toJson() const
{
    QJsonObject object{
        {QStringLiteral("voice"), voice},
        {QStringLiteral("focus"), QJsonArray::fromStringList(focus)},
        {QStringLiteral("examples"), QJsonArray::fromStringList(examples)},
        {QStringLiteral("negativeExamples"), QJsonArray::fromStringList(negativeExamples)},
        {QStringLiteral("customInstructions"), customInstructions},
    };
    if (!savedExamples.isEmpty())
        object.insert(QStringLiteral("savedExamples"), QJsonArray::fromStringList(savedExamples));
    return object;
}

// Used by fromJson when the profile has no adapterManifestURL key.
QString Profile::defaultAdapterManifestURL()
{
    return Endpoints::value(Endpoints::adapterManifest);
}

QString Profile::displayNameFromEmail(const QString &email)
{
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("user") : pieces.constFirst();
}

// An empty display name is replaced by the name derived from the email.
Profile::Profile(const QString &email, const QString &displayName, const QDateTime &createdAt)
    : email(email)
    , displayName(displayName.isEmpty() ? displayNameFromEmail(email) : displayName)
    , createdAt(createdAt)
{
}

// Only email is required. Other absent keys take the defaults written here, except the optional
// ones, which stay empty. A missing createdAt becomes the current UTC time, so such a file reads
// back with a new date on each load until it is saved.
std::optional<Profile> Profile::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("profile"));
    NestedReader nested(reader);
    Profile p;
    p.email = reader.requireString(QStringLiteral("email"));
    // The default is derived from the email read just above, so this line must stay after it.
    p.displayName = reader.optString(QStringLiteral("displayName")).value_or(displayNameFromEmail(p.email));
    p.localBrainName = reader.string(QStringLiteral("localBrainName"), defaultLocalBrainName);
    p.createdAt = reader.optDate(QStringLiteral("createdAt")).value_or(QDateTime::currentDateTimeUtc());
    p.agentPreferences = nested.preferences(QStringLiteral("agentPreferences"));
    p.connectedLanes = nested.flags(QStringLiteral("connectedLanes"));
    p.didSeeSetup = reader.boolean(QStringLiteral("didSeeSetup"), false);
    p.didSeeChatLanding = reader.boolean(QStringLiteral("didSeeChatLanding"), false);
    p.didSeeOrchestration = reader.boolean(QStringLiteral("didSeeOrchestration"), false);
    p.voiceGuidance = reader.boolean(QStringLiteral("voiceGuidance"), true);
    p.autoSpeakAgentMessages = reader.boolean(QStringLiteral("autoSpeakAgentMessages"), true);
    p.localOnly = reader.boolean(QStringLiteral("localOnly"), false);
    p.voiceModeEnabled = reader.boolean(QStringLiteral("voiceModeEnabled"), true);
    p.voiceModeContinuous = reader.boolean(QStringLiteral("voiceModeContinuous"), false);
    p.voiceModeSilenceThreshold = reader.number(QStringLiteral("voiceModeSilenceThreshold"), 1.5);
    p.elevenLabsVoiceId = reader.optString(QStringLiteral("elevenLabsVoiceId"));
    p.openaiVoiceId = reader.optString(QStringLiteral("openaiVoiceId"));
    p.personalVoiceEnabled = reader.boolean(QStringLiteral("personalVoiceEnabled"), false);
    p.personalVoiceID = reader.optString(QStringLiteral("personalVoiceID"));
    p.seenCoachMarks = nested.flags(QStringLiteral("seenCoachMarks"));
    p.tensorSplitEnabled = reader.boolean(QStringLiteral("tensorSplitEnabled"), false);
    p.llmSortMode = reader.string(QStringLiteral("llmSortMode"), defaultSortMode);
    p.adapterUpdatesEnabled = reader.boolean(QStringLiteral("adapterUpdatesEnabled"), true);
    p.adapterUpdateIntervalMinutes = reader.integer(QStringLiteral("adapterUpdateIntervalMinutes"), 15);
    p.adapterManifestURL = reader.string(QStringLiteral("adapterManifestURL"), defaultAdapterManifestURL());
    p.soulEditingHints = reader.boolean(QStringLiteral("soulEditingHints"), true);
    p.didChooseBrain = reader.boolean(QStringLiteral("didChooseBrain"), false);
    p.chosenBrainTier = reader.optInteger(QStringLiteral("chosenBrainTier"));
    p.chosenBrainModelID = reader.optString(QStringLiteral("chosenBrainModelID"));
    p.didSeeFleetScan = reader.boolean(QStringLiteral("didSeeFleetScan"), false);
    p.didConsentToFleetScan = reader.boolean(QStringLiteral("didConsentToFleetScan"), false);
    p.fleetSnapshot = nested.snapshot(QStringLiteral("fleetSnapshot"));
    // A persona text that matches no case leaves persona empty without an error.
    if (const auto persona = reader.optString(QStringLiteral("persona")))
        p.persona = Persona::fromRawValue(*persona);
    p.ssoProvider = reader.optString(QStringLiteral("ssoProvider"));
    p.didPickPersona = reader.boolean(QStringLiteral("didPickPersona"), false);
    // Profiles saved before these steps existed must not show them again.
    p.didSeeConnectionDiagram = reader.boolean(QStringLiteral("didSeeConnectionDiagram"), true);
    p.didSeeCastIntro = reader.boolean(QStringLiteral("didSeeCastIntro"), true);

    // This covers the plain reader's errors as well as the nested ones.
    const QString problem = nested.error();
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return p;
}

QJsonObject Profile::toJson() const
{
    // Nested object keyed by agent, one preferences record per key.
    QJsonObject preferences;
    for (auto it = agentPreferences.begin(); it != agentPreferences.end(); ++it)
        preferences.insert(it.key(), it->toJson());

    QJsonObject o{
        {QStringLiteral("email"), email},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("localBrainName"), localBrainName},
        {QStringLiteral("createdAt"), Iso8601::format(createdAt)},
        {QStringLiteral("agentPreferences"), preferences},
        {QStringLiteral("connectedLanes"), flagObject(connectedLanes)},
        {QStringLiteral("didSeeSetup"), didSeeSetup},
        {QStringLiteral("didSeeChatLanding"), didSeeChatLanding},
        {QStringLiteral("didSeeOrchestration"), didSeeOrchestration},
        {QStringLiteral("voiceGuidance"), voiceGuidance},
        {QStringLiteral("autoSpeakAgentMessages"), autoSpeakAgentMessages},
        {QStringLiteral("localOnly"), localOnly},
        {QStringLiteral("voiceModeEnabled"), voiceModeEnabled},
        {QStringLiteral("voiceModeContinuous"), voiceModeContinuous},
        {QStringLiteral("voiceModeSilenceThreshold"), voiceModeSilenceThreshold},
        {QStringLiteral("personalVoiceEnabled"), personalVoiceEnabled},
        {QStringLiteral("seenCoachMarks"), flagObject(seenCoachMarks)},
        {QStringLiteral("tensorSplitEnabled"), tensorSplitEnabled},
        {QStringLiteral("llmSortMode"), llmSortMode},
        {QStringLiteral("adapterUpdatesEnabled"), adapterUpdatesEnabled},
        {QStringLiteral("adapterUpdateIntervalMinutes"), adapterUpdateIntervalMinutes},
        {QStringLiteral("adapterManifestURL"), adapterManifestURL},
        {QStringLiteral("soulEditingHints"), soulEditingHints},
        {QStringLiteral("didChooseBrain"), didChooseBrain},
        {QStringLiteral("didSeeFleetScan"), didSeeFleetScan},
        {QStringLiteral("didConsentToFleetScan"), didConsentToFleetScan},
        {QStringLiteral("didPickPersona"), didPickPersona},
        {QStringLiteral("didSeeConnectionDiagram"), didSeeConnectionDiagram},
        {QStringLiteral("didSeeCastIntro"), didSeeCastIntro},
    };
    // Absent optionals are omitted rather than written as null, matching the optional reads in
    // fromJson.
    insertIfPresent(o, QStringLiteral("elevenLabsVoiceId"), elevenLabsVoiceId);
    insertIfPresent(o, QStringLiteral("openaiVoiceId"), openaiVoiceId);
    insertIfPresent(o, QStringLiteral("personalVoiceID"), personalVoiceID);
    insertIfPresent(o, QStringLiteral("chosenBrainTier"), chosenBrainTier);
    insertIfPresent(o, QStringLiteral("chosenBrainModelID"), chosenBrainModelID);
    insertIfPresent(o, QStringLiteral("ssoProvider"), ssoProvider);
    if (fleetSnapshot)
        o.insert(QStringLiteral("fleetSnapshot"), fleetSnapshot->toJson());
    // The persona is stored as its raw value, which Persona::fromRawValue reads back.
    if (persona)
        o.insert(QStringLiteral("persona"), persona->rawValue());
    return o;
}

// Each record is wrapped whole as a QVariant, under the same key.
QVariantMap Profile::agentPreferencesMap() const
{
    QVariantMap result;
    for (auto it = agentPreferences.begin(); it != agentPreferences.end(); ++it)
        result.insert(it.key(), QVariant::fromValue(it.value()));
    return result;
}

QVariantMap Profile::connectedLanesMap() const { return flagVariantMap(connectedLanes); }
QVariantMap Profile::seenCoachMarksMap() const { return flagVariantMap(seenCoachMarks); }
QVariant Profile::elevenLabsVoiceIdValue() const { return variantOf(elevenLabsVoiceId); }
QVariant Profile::openaiVoiceIdValue() const { return variantOf(openaiVoiceId); }
QVariant Profile::personalVoiceIDValue() const { return variantOf(personalVoiceID); }
QVariant Profile::chosenBrainTierValue() const { return variantOf(chosenBrainTier); }
QVariant Profile::chosenBrainModelIDValue() const { return variantOf(chosenBrainModelID); }
// Null when unset, otherwise the raw value, the same text that toJson writes.
QVariant Profile::personaValue() const { return persona ? QVariant(persona->rawValue()) : QVariant(); }
QVariant Profile::ssoProviderValue() const { return variantOf(ssoProvider); }
