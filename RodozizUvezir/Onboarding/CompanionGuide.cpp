/*
 * Keeps the companion's words for each stage in one constant table, indexed by the stage's enum
 * value, so a stage's raw name, bubble line and three hints all come from its row. allStages and
 * stageFromRaw walk the table in row order, while rawValue, bubble and extraHints reach a row
 * directly through textsOf. The canned questions live apart, in a static list built on first use
 * and returned by reference. Nothing here changes after it is built, and nothing is loaded at run
 * time.
 */
#include "CompanionGuide.h"

#include <iterator>

namespace CompanionGuide {

namespace {

// One row of the table: a stage with its raw name, its bubble line and exactly three hints, all as
// UTF-8 C strings.
struct StageTexts
{
    Stage stage;
    const char *raw;
    const char *bubble;
    const char *hints[3];
};

// UTF-8: the em dashes and the sparkles are typed as they show.
constexpr StageTexts table[] = {
    {Stage::signUp, "signUp", "Just your email — we'll never share it. It lives on this machine only.",
     {"No password.", "No verification email.", "100% local."}},
    {Stage::persona, "persona",
     "Tell me how you'll use the studio — I'll tune the agents and Setup to fit. You can change it anytime.",
     {"Student starts with free lanes.", "Power user shows every surface.", "Skip shows everything."}},
    {Stage::chooseBrain, "chooseBrain",
     "Pick the brain that fits your machine. You can change later — your hardware decides what works best.",
     {"Lighter = faster download.", "Recommended fits your machine.", "Skip if you'll use a cloud key."}},
    {Stage::fleetScan, "fleetScan",
     "I can map this machine and your network, so I know where models can run. Skip it if you'd rather not.",
     {"Nothing leaves this machine.", "Other hosts are optional.", "You can scan again later."}},
    {Stage::castIntro, "castIntro",
     "This is Designer. She plans, designs, builds, and ships. Tap her face to hear her voice.",
     {"Designer + Builder + me, always included.", "Others unlock with stronger brains.",
      "Tap any face to hear them."}},
    {Stage::setup, "setup", "Skip any lane you don't want. I work without a network.",
     {"Frontier needs an API key.", "Free needs Ollama Cloud signin.", "Local auto-detects."}},
    {Stage::connectionDiagram, "connectionDiagram",
     "This is how your tokens travel: this machine first, the cloud only where you connected it.",
     {"Lit lanes are ready.", "Faded lanes are skipped.", "Change lanes in Setup."}},
    {Stage::chatLanding, "chatLanding", "Type a brief or pick a chip. I'll help you think it through first.",
     {"Plan mode = conversation.", "Design mode emits visuals.", "Switch agents on the left."}},
    {Stage::design, "design", "I'm here in the corner anytime. Click me for help.",
     {"Drag components from the palette.", "✨ Variants for 3 alternatives.",
      "Reviewer auto-runs after each render."}},
};

// Only the row count is checked here; since textsOf indexes by the enum's value, the rows must
// also stand in enum order, which is kept by hand.
static_assert(std::size(table) == static_cast<int>(Stage::design) + 1, "one row per stage, in enum order");

// Indexes by the stage's underlying value: Stage::fleetScan is 3, so it reads the fourth row,
// whose stage field is also fleetScan only while the order holds.
const StageTexts &textsOf(Stage stage)
{
    return table[static_cast<int>(stage)];
}

} // namespace

const QList<Stage> &allStages()
{
    // Built once on the first call from the stage column, so the list follows row order; a
    // function-local static is initialised once even with concurrent callers.
    static const QList<Stage> stages = [] {
        QList<Stage> all;
        for (const StageTexts &row : table)
            all << row.stage;
        return all;
    }();
    return stages;
}

QString rawValue(Stage stage)
{
    // Decoded as UTF-8, though raw names are plain ASCII.
    return QString::fromUtf8(textsOf(stage).raw);
}

std::optional<Stage> stageFromRaw(const QString &raw)
{
    // Exact, case-sensitive comparison with each raw name, read as Latin-1, which matches because
    // those names are ASCII; "SignUp" or an empty text finds no row and gives nullopt.
    for (const StageTexts &row : table) {
        if (raw == QLatin1String(row.raw))
            return row.stage;
    }
    return std::nullopt;
}

QString bubble(Stage stage)
{
    return QString::fromUtf8(textsOf(stage).bubble);
}

const QList<CannedQuestion> &cannedQuestions()
{
    // Each entry is a label, then the prompt that is sent; the list is built once and callers
    // share it.
    static const QList<CannedQuestion> questions{
        {QStringLiteral("Explain this screen"), QStringLiteral("Walk me through what I'm looking at right now.")},
        {QStringLiteral("Find a feature"), QStringLiteral("Where do I find the design tools?")},
        {QStringLiteral("What can agents do?"),
         QStringLiteral("What's the difference between Designer, Reviewer, and Builder?")},
        {QStringLiteral("Open Setup"), QStringLiteral("Help me connect a stronger LLM lane.")},
        {QStringLiteral("How does training work?"), QStringLiteral("What happens to the things I type in chat?")},
    };
    return questions;
}

QStringList extraHints(Stage stage)
{
    QStringList hints;
    // Always yields three entries, decoded from UTF-8 so the sparkles and dashes survive.
    for (const char *hint : textsOf(stage).hints)
        hints << QString::fromUtf8(hint);
    return hints;
}

} // namespace CompanionGuide
