/*
 * Chooses the line an agent says when its card is tapped. generate() counts every call per agent,
 * and an empty kind becomes intro on the first call and suggestions after that. Suggestions rotate
 * through each agent's bank using a per-agent index. Status lines come from countFiles,
 * countJournalEntries and countDirs; the two folder counts go through listableFolder, which
 * refuses paths inside Documents and folders that cannot be read. Age cutoffs are the injectable
 * clock's now() minus a number of hours.
 */
#include "AgentGreetingService.h"

#include "Core/AppPaths.h"
#include "Core/StandardAgents.h"
#include "Platform/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMetaEnum>

namespace {

using namespace StandardAgents;

// One agent's own lines. id binds by reference to a StandardAgents constant, and the texts are
// UTF-8 literals converted with fromUtf8 when returned.
struct AgentLines
{
    const QString &id;
    const char *intro;
    const char *suggestions[4];
};

// Four agents, each with one intro and four suggestions.
const AgentLines ownLines[] = {
    {overlordID,
     "🔥 Overlord here. I lock the calls others avoid. What's the north-star today?",
     {"🎯 We can lock a decision · set today's priority · or rewind a recent call. Your move.",
      "📌 I can echo back what you've already decided · or push you to commit on something stuck.",
      "🧭 Tell me one thing that's blocking you. I'll force a choice.",
      "📅 Ask me what you locked yesterday — I keep the timeline straight."}},
    {zoruvizClaudeID,
     "🏗️ Zoruviz. I see edge cases everyone else ignores. Got a tradeoff for me?",
     {"🔍 I can review code · diagnose a bug · spec a feature · or argue both sides of a tradeoff.",
      "📂 Want me to read a file and tell you what's actually load-bearing?",
      "🐛 Drop a stack trace or a spec — I'll find the cracks.",
      "💥 Ask me 'what would break this' on anything you ship today."}},
    {companionID,
     "💜 Hi — Companion. I keep you sane while the rest of this moves fast. What's on your mind?",
     {"🧠 I can pick the right model for your machine · find a file · or just listen while you think out loud.",
      "🤗 Stuck on what to do next? Ask me — I keep the gentle nudges flowing.",
      "🎭 Want a walkthrough of any agent's powers? I know the cast.",
      "📝 I'll surface anything I noticed in your captures today. Just say 'recent.'"}},
    {designerID,
     "✨ Designer here. Tell me what you want made and I'll bring back something usable.",
     {"🎨 I can sketch a UI · design a logo · build a feature · write a doc · or research a topic. Just say what.",
      "🧩 Drop a brief and I'll come back with a working prototype + the code behind it.",
      "🔬 Want me to research the latest pattern for X before I design it? Saves you a step.",
      "🚀 Tell me the outcome you want — I'll plan, design, build, and ship."}},
};

constexpr char genericIntro[] = "👋 Hi. I'm ready when you are.";
constexpr char genericSuggestion[] = "Tell me what you need — I'll figure out how to help.";
constexpr char quietStatus[] = "I haven't been busy today.";
// The window every status count looks back over.
constexpr int dayHours = 24;

const AgentLines *linesOf(const QString &agentID)
{
    // A linear search with an exact comparison; nullptr sends callers to the generic lines.
    for (const AgentLines &lines : ownLines) {
        if (lines.id == agentID)
            return &lines;
    }
    return nullptr;
}

// "s" unless the count is exactly 1.
QString counted(int count, const char *noun)
{
    // Example: counted(1, "item") gives "1 item", and counted(0, "call") gives "0 calls".
    return QString::number(count) + u' ' + QLatin1String(noun) + (count == 1 ? "" : "s");
}

} // namespace

AgentGreetingService::AgentGreetingService(QObject *parent)
    : QObject(parent)
{
    // An empty clock installs the system UTC clock, so now() never calls an empty function.
    setClock({});
}

void AgentGreetingService::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

void AgentGreetingService::setTimeZone(const QTimeZone &zone)
{
    // An invalid zone is kept as given; designerStatus replaces it with the system zone when the
    // zone is used.
    m_zone = zone;
}

AgentGreetingService::Kind AgentGreetingService::kindNamed(const QString &kind)
{
    bool known = false;
    const int value = QMetaEnum::fromType<Kind>().keyToValue(kind.toLatin1().constData(), &known);
    // The isEmpty test keeps "" as none. The match is case-sensitive, so "status" gives status
    // while "Status" gives none.
    return known && !kind.isEmpty() ? Kind(value) : Kind::none;
}

QString AgentGreetingService::generate(const QString &agentID, const QString &kind)
{
    return generate(agentID, kindNamed(kind));
}

QString AgentGreetingService::generate(const QString &agentID, Kind kind)
{
    // Every call counts, whatever its kind, so an explicit status request first makes the next
    // empty-kind call a suggestion rather than the intro.
    const int earlier = m_tapCounts.value(agentID);
    m_tapCounts.insert(agentID, earlier + 1);
    if (kind == Kind::none)
        kind = earlier == 0 ? Kind::intro : Kind::suggestions;
    switch (kind) {
    case Kind::intro:
    case Kind::none:
        return introLine(agentID);
    case Kind::suggestions:
        return suggestionLine(agentID);
    case Kind::status:
        return statusLine(agentID);
    }
    return introLine(agentID);
}

QString AgentGreetingService::introLine(const QString &agentID)
{
    const AgentLines *lines = linesOf(agentID);
    return QString::fromUtf8(lines ? lines->intro : genericIntro);
}

QString AgentGreetingService::suggestionLine(const QString &agentID)
{
    const AgentLines *lines = linesOf(agentID);
    // The stored index is the next position, at most bankSize. Example: overlord with a stored
    // index of 5 gives 5 % 4 = 1, the second suggestion, and stores 2. The generic bank has size
    // 1, so it always gives position 0.
    const int bankSize = lines ? int(std::size(lines->suggestions)) : 1;
    const int position = m_suggestionIndices.value(agentID) % bankSize;
    m_suggestionIndices.insert(agentID, position + 1);
    return QString::fromUtf8(lines ? lines->suggestions[position] : genericSuggestion);
}

QString AgentGreetingService::statusLine(const QString &agentID) const
{
    // Exact id matches only; any other id gets the quiet line.
    if (agentID == overlordID)
        return overlordStatus();
    if (agentID == zoruvizClaudeID)
        return zoruvizStatus();
    if (agentID == companionID)
        return companionStatus();
    if (agentID == designerID)
        return designerStatus();
    return QString::fromUtf8(quietStatus);
}

QString AgentGreetingService::overlordStatus() const
{
    // Inbox items are .jsonl or .json files changed in the last day; locked calls are journal
    // entries whose kind contains "directive" or "decision".
    const int inbox = countFiles(AppPaths::botInbox(), {QStringLiteral("jsonl"), QStringLiteral("json")}, dayHours);
    const int locked = countJournalEntries({QStringLiteral("directive"), QStringLiteral("decision")}, dayHours);
    if (inbox == 0 && locked == 0)
        return QStringLiteral(
            "Today's been quiet. No directives queued, no decisions locked. Ready when you want to call one.");
    QStringList parts;
    // Only non-zero counts appear. Example: inbox 2 and locked 0 gives "Today: 2 items in inbox.
    // Want me to walk the list?"
    if (inbox >= 1)
        parts << counted(inbox, "item") + QStringLiteral(" in inbox");
    if (locked >= 1)
        parts << counted(locked, "call") + QStringLiteral(" locked");
    return QStringLiteral("Today: ") + parts.join(QStringLiteral(" · ")) + QStringLiteral(". Want me to walk the list?");
}

QString AgentGreetingService::zoruvizStatus() const
{
    // A substring match, so any kind containing "feature" counts too, and all of them are reported
    // as tranches.
    const int shipped = countJournalEntries(
        {QStringLiteral("tranche"), QStringLiteral("feature"), QStringLiteral("bugfix")}, dayHours);
    if (shipped == 0)
        return QStringLiteral("No tranches shipped in the last day. Either too busy planning, or you haven't "
                              "asked. Throw me a problem.");
    return QStringLiteral("Shipped ") + counted(shipped, "tranche")
           + QStringLiteral(" in the last 24 hours. Want the highlights?");
}

QString AgentGreetingService::companionStatus() const
{
    // Each .jsonl file changed in the learning folder within the last day counts as one capture.
    const int captures = countFiles(AppPaths::learningDir(), {QStringLiteral("jsonl")}, dayHours);
    if (captures == 0)
        return QStringLiteral("I haven't picked up anything new since yesterday. Want to capture something now?");
    return counted(captures, "new capture") + QStringLiteral(" landed today. Should I summarise?");
}

QString AgentGreetingService::designerStatus() const
{
    // Today's local date in the chosen zone, as yyyyMMdd; a cycle counts when its entry name
    // begins with that string.
    const QTimeZone zone = m_zone.isValid() ? m_zone : QTimeZone::systemTimeZone();
    const QString today = now().toTimeZone(zone).toString(QStringLiteral("yyyyMMdd"));
    const int cycles = countDirs(trainingCyclesDir(), today, dayHours);
    if (cycles == 0)
        return QStringLiteral("No fresh training cycles today yet. The brain you're talking to is from yesterday's "
                              "run. Still sharp.");
    return counted(cycles, "training cycle")
           + QStringLiteral(" shipped today. Each one nudges me closer to the next thing you'll throw at me.");
}

QString AgentGreetingService::zoruvizJournal()
{
    return AppPaths::learningDir() + QStringLiteral("/agent-journal-zoruviz.jsonl");
}

QString AgentGreetingService::trainingCyclesDir()
{
    return AppPaths::claudeRoot() + QStringLiteral("/data/lora-train/adapters-mac");
}

QString AgentGreetingService::expandHome(const QString &path)
{
    // "~" alone becomes home, "~/x" becomes home + "/x", and a form like "~name" is left
    // unchanged.
    if (path == QLatin1String("~"))
        return AppPaths::home();
    if (path.startsWith(QLatin1String("~/")))
        return AppPaths::home() + path.mid(1);
    return path;
}

bool AgentGreetingService::isProtectedDocumentsPath(const QString &path)
{
    // The trailing slash makes home/Documents itself and home/Documents2 unprotected, while
    // home/Documents/a is protected.
    const QString documents = QDir::cleanPath(AppPaths::home() + QStringLiteral("/Documents"));
    const QString standardised = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return standardised.startsWith(documents + u'/');
}

// The folder to list, unless it lies inside Documents or cannot be listed.
std::optional<QDir> AgentGreetingService::listableFolder(const QString &folder)
{
    const QString expanded = expandHome(folder);
    // This check runs before the path is inspected on disk with isDir or isReadable.
    if (isProtectedDocumentsPath(expanded))
        return std::nullopt;
    const QFileInfo info(expanded);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    return QDir(expanded);
}

int AgentGreetingService::countFiles(const QString &folder, const QStringList &extensions, int maxAgeHours) const
{
    const std::optional<QDir> dir = listableFolder(folder);
    if (!dir)
        return 0;
    // The hours are widened to qint64 before the multiply; 24 hours gives a cutoff 86400 seconds
    // back.
    const QDateTime cutoff = now().addSecs(-qint64(maxAgeHours) * 3600);
    int count = 0;
    // Directories are counted too when their suffix matches; hidden entries are not listed.
    for (const QFileInfo &entry : dir->entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QString extension = entry.suffix().toLower();
        // The suffix is the text after the last dot and is lowercased, so "a.JSON" matches "json"
        // and a name without a dot never does.
        if (extension.isEmpty() || !extensions.contains(extension))
            continue;
        const QDateTime modified = entry.lastModified();
        // The change time must be strictly later than the cutoff.
        if (modified.isValid() && modified > cutoff)
            ++count;
    }
    return count;
}

int AgentGreetingService::countJournalEntries(const QStringList &kindNeedles, int maxAgeHours) const
{
    QFile journal(zoruvizJournal());
    if (!journal.open(QIODevice::ReadOnly))
        return 0;
    // The whole journal is read into memory and then walked from its last line backwards.
    const QList<QByteArray> lines = journal.readAll().split('\n');
    const QDateTime cutoff = now().addSecs(-qint64(maxAgeHours) * 3600);
    int count = 0;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        // A cheap text filter that skips the JSON parse for lines that cannot hold both keys.
        if (line->isEmpty() || !line->contains("\"ts\"") || !line->contains("\"kind\""))
            continue;
        const std::optional<QJsonObject> entry = Json::parseObject(*line);
        if (!entry)
            continue;
        // A time that is missing or not in the strict form is the distant past.
        const std::optional<QDateTime> at = Iso8601::parseWithOffset(entry->value(QStringLiteral("ts")).toString());
        // The first entry that is older, or whose time cannot be read, ends the walk, so lines
        // above it are never examined.
        if (!at || *at < cutoff)
            return count;
        const QString kind = entry->value(QStringLiteral("kind")).toString().toLower();
        // An entry counts once, even when several needles match its kind.
        for (const QString &needle : kindNeedles) {
            if (kind.contains(needle)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

int AgentGreetingService::countDirs(const QString &folder, const QString &prefix, int maxAgeHours) const
{
    Q_UNUSED(maxAgeHours); // Entry age is not consulted: the name carries the day.
    const std::optional<QDir> dir = listableFolder(folder);
    if (!dir)
        return 0;
    int count = 0;
    // Hidden entries are included here, unlike in countFiles.
    for (const QString &name : dir->entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (name.startsWith(prefix))
            ++count;
    }
    return count;
}
