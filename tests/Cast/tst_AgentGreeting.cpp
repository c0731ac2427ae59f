/*
 * Tests AgentGreetingService from the outside. The first class drives generate() in memory to
 * check each agent's line order and how the kind argument steers it. The second writes journal,
 * capture and cycle files under the home directory and pins the service's clock and zone to check
 * the status lines and the counters behind them. Each test function builds its own service, so tap
 * counts start at zero every time. The status tests wipe the claude root and Documents before and
 * after each function, so files from one case never reach the next.
 */
#include "support/TestMain.h"
#include "support/TestFiles.h"

#include "Cast/AgentGreetingService.h"
#include "Core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <unistd.h>

namespace {

// The designer's first tap on a fresh service gives this intro; the four suggestions below follow
// and then wrap around.
const QString designerIntro = "✨ Designer here. Tell me what you want made and I'll bring back something usable.";
const QStringList designerSuggestions{
    "🎨 I can sketch a UI · design a logo · build a feature · write a doc · or research a topic. Just say what.",
    "🧩 Drop a brief and I'll come back with a working prototype + the code behind it.",
    "🔬 Want me to research the latest pattern for X before I design it? Saves you a step.",
    "🚀 Tell me the outcome you want — I'll plan, design, build, and ship.",
};
// Expected for any id without lines of its own, including a differently cased known id and the
// empty id; there the single suggestion repeats on every later tap.
const QString genericIntro = "👋 Hi. I'm ready when you are.";
const QString genericSuggestion = "Tell me what you need — I'll figure out how to help.";

} // namespace

// The lines of a tap: the intro first, then the suggestions in turn, per agent.
class AgentGreetingTest : public QObject
{
    Q_OBJECT
private slots:
    // Six default taps: tap 1 is the intro, taps 2–5 are suggestions 0–3, and tap 6 wraps back to
    // suggestion 0, so suggestions cycle modulo four after the intro; tapCount counts the intro
    // too, giving 6.
    void designerIntroThenSuggestionsInTurn()
    {
        AgentGreetingService greetings;
        QStringList lines;
        for (int i = 0; i < 6; ++i)
            lines << greetings.generate("designer", QString());
        QCOMPARE(lines, QStringList({designerIntro, designerSuggestions[0], designerSuggestions[1],
                                     designerSuggestions[2], designerSuggestions[3], designerSuggestions[0]}));
        QCOMPARE(greetings.tapCount("designer"), 6);
    }

    // Each agent keeps its own counter: overlord's first tap still gets its intro after two
    // designer taps, and designer then resumes at suggestion 1, not 2.
    void agentsTurnApart()
    {
        AgentGreetingService greetings;
        QCOMPARE(greetings.generate("designer"), designerIntro);
        QCOMPARE(greetings.generate("designer"), designerSuggestions[0]);
        QCOMPARE(greetings.generate("overlord"),
                 QStringLiteral("🔥 Overlord here. I lock the calls others avoid. What's the north-star today?"));
        QCOMPARE(greetings.generate("overlord"),
                 QStringLiteral("🎯 We can lock a decision · set today's priority · or rewind a recent call. Your move."));
        QCOMPARE(greetings.generate("designer"), designerSuggestions[1]);
    }

    // After seven default taps, an explicit "intro" still returns the intro and the next default
    // tap is a suggestion again, so asking for the intro does not restart the sequence.
    void anExplicitIntroStillCounts()
    {
        AgentGreetingService greetings;
        for (int i = 0; i < 7; ++i)
            greetings.generate("designer");
        QCOMPARE(greetings.generate("designer", "intro"), designerIntro);
        QVERIFY(designerSuggestions.contains(greetings.generate("designer", "")));
        // A first call asking for suggestions skips the intro; an unknown kind is none.
        AgentGreetingService fresh;
        QCOMPARE(fresh.generate("designer", "suggestions"), designerSuggestions[0]);
        QCOMPARE(fresh.generate("lex", "banter"), genericIntro);
        // Kind names match case-sensitively: "Intro" is treated like no kind, so this second tap
        // on "lex" yields the generic suggestion.
        QCOMPARE(fresh.generate("lex", "Intro"), genericSuggestion);
    }

    // Ids are matched exactly: "Designer" differs from "designer" only in case yet gets the
    // generic lines, as do an unlisted id and the empty id.
    void otherIdsGetTheGenericLines_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("reviewer") << "reviewer";
        QTest::newRow("Designer") << "Designer";
        QTest::newRow("empty") << "";
    }
    // For a generic id the intro comes once, then the same single suggestion on every later tap.
    void otherIdsGetTheGenericLines()
    {
        QFETCH(QString, id);
        AgentGreetingService greetings;
        QCOMPARE(greetings.generate(id), genericIntro);
        QCOMPARE(greetings.generate(id), genericSuggestion);
        QCOMPARE(greetings.generate(id), genericSuggestion);
    }

    // Pins the full text of the intro and every suggestion for zoruviz-claude, companion and
    // overlord; companion's intro and four suggestions are checked in order without a gap.
    void ownLinesOfTheOtherTwo()
    {
        AgentGreetingService greetings;
        QCOMPARE(greetings.generate("zoruviz-claude"),
                 QStringLiteral("🏗️ Zoruviz. I see edge cases everyone else ignores. Got a tradeoff for me?"));
        QCOMPARE(greetings.generate("zoruviz-claude"),
                 QStringLiteral("🔍 I can review code · diagnose a bug · spec a feature · or argue both sides of a "
                                "tradeoff."));
        QCOMPARE(greetings.generate("companion"),
                 QStringLiteral("💜 Hi — Companion. I keep you sane while the rest of this moves fast. What's on "
                                "your mind?"));
        QCOMPARE(greetings.generate("companion"),
                 QStringLiteral("🧠 I can pick the right model for your machine · find a file · or just listen while "
                                "you think out loud."));
        QCOMPARE(greetings.generate("companion"),
                 QStringLiteral("🤗 Stuck on what to do next? Ask me — I keep the gentle nudges flowing."));
        QCOMPARE(greetings.generate("companion"),
                 QStringLiteral("🎭 Want a walkthrough of any agent's powers? I know the cast."));
        QCOMPARE(greetings.generate("companion"),
                 QStringLiteral("📝 I'll surface anything I noticed in your captures today. Just say 'recent.'"));
        // On this fresh service these two taps give overlord's intro and first suggestion, already
        // pinned in agentsTurnApart; they only move the counter on to suggestions 1–3.
        greetings.generate("overlord");
        greetings.generate("overlord");
        QCOMPARE(greetings.generate("overlord"),
                 QStringLiteral("📌 I can echo back what you've already decided · or push you to commit on something "
                                "stuck."));
        QCOMPARE(greetings.generate("overlord"),
                 QStringLiteral("🧭 Tell me one thing that's blocking you. I'll force a choice."));
        QCOMPARE(greetings.generate("overlord"),
                 QStringLiteral("📅 Ask me what you locked yesterday — I keep the timeline straight."));
        // Zoruviz's second tap (suggestion 0) was checked above; this third tap takes suggestion 1
        // unchecked, so the next two reach suggestions 2 and 3.
        greetings.generate("zoruviz-claude");
        QCOMPARE(greetings.generate("zoruviz-claude"),
                 QStringLiteral("🐛 Drop a stack trace or a spec — I'll find the cracks."));
        QCOMPARE(greetings.generate("zoruviz-claude"),
                 QStringLiteral("💥 Ask me 'what would break this' on anything you ship today."));
    }

    // Without a kind, a status line never comes.
    void statusOnlyWhenAsked()
    {
        AgentGreetingService greetings;
        // Six default companion taps cover the intro, all four suggestions and one wrap, so every
        // kind of default line is checked.
        for (int i = 0; i < 6; ++i)
            QVERIFY(!greetings.generate("companion").startsWith("I haven't"));
        // With kind "status", even an id with no status source of its own gets a status line, here
        // the generic one.
        QCOMPARE(greetings.generate("lex", "status"), QStringLiteral("I haven't been busy today."));
    }
};

// Status lines over the temporary home, at a fixed instant.
class AgentGreetingStatusTest : public QObject
{
    Q_OBJECT

    const QDateTime m_now = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);

    // Builds an absolute path under the current home, which is where the service's own paths live
    // in these tests.
    QString home(const QString &relative) const { return QDir::homePath() + '/' + relative; }

    // Compact output keeps each entry on one line, as a line-per-entry journal needs.
    static QByteArray entry(const QString &ts, const QString &kind)
    {
        return QJsonDocument(QJsonObject{{"ts", ts}, {"kind", kind}}).toJson(QJsonDocument::Compact);
    }

    void writeJournal(const QList<QByteArray> &lines)
    {
        // Each entry ends with a newline; an empty list writes an empty file rather than a lone
        // newline, so the "empty" row sees no lines at all.
        writeFile(AgentGreetingService::zoruvizJournal(), lines.isEmpty() ? QByteArray() : lines.join('\n') + '\n');
    }

    // A file whose modification time is `age` before the test's instant.
    void touch(const QString &path, qint64 ageSeconds)
    {
        // The content is written first because writing moves the modification time; only then is
        // that time set back by the age, measured from m_now rather than the wall clock, so the
        // pinned service clock sees exactly that age.
        writeFile(path, "{}\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(m_now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }

private slots:
    // Removing both trees leaves each function with no journal, captures, cycles or Documents
    // files; cleanup repeats this so nothing outlives a test.
    void init()
    {
        QDir(AppPaths::claudeRoot()).removeRecursively();
        QDir(home("Documents")).removeRecursively();
    }
    void cleanup() { init(); }

    // Each row gives journal lines and the expected counts for two kind lists; the rows show the
    // walk running from the last line backwards and stopping at the first line it judges older
    // than 24 hours.
    void journalWalkFromTheEnd_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("calls");    // overlord: directive, decision
        QTest::addColumn<int>("tranches"); // zoruviz: tranche, feature, bugfix
        const QString recent = "2026-03-01T09:00:00Z";
        const QString old = "2026-02-27T09:00:00Z";
        // Both lines count as calls: a kind beginning with a listed word, in any letter case,
        // matches here.
        QTest::newRow("two decisions") << QList<QByteArray>{entry(recent, "decision"), entry(recent, "Decision-made")}
                                       << 2 << 0;
        // The last line is days old, so the walk stops at once and never reaches the recent
        // decision above it: 0 and 0.
        QTest::newRow("an old last line ends it") << QList<QByteArray>{entry(recent, "decision"), entry(old, "bugfix")}
                                                  << 0 << 0;
        // Walking back, the recent bugfix counts as one tranche; the timestamp with fractional
        // seconds then ends the walk, so the first decision is never reached and calls stay 0.
        QTest::newRow("fractional seconds end it")
            << QList<QByteArray>{entry(recent, "decision"), entry("2026-03-01T10:00:00.250Z", "decision"),
                                 entry(recent, "bugfix")}
            << 0 << 1;
        // The offset is honoured: an hour ahead of UTC, this time falls inside the 24-hour window,
        // so the feature counts.
        QTest::newRow("an offset is a time too")
            << QList<QByteArray>{entry("2026-03-01T10:00:00+01:00", "feature")} << 0 << 1;
        // This last line names ts only as a value and has no ts key; it ends the walk as if
        // infinitely old, so the directive is not reached. Compare the next row, where an object
        // without the word ts anywhere is passed over instead.
        QTest::newRow("no ts: the distant past") << QList<QByteArray>{entry(recent, "directive"),
                                                                      R"({"kind": "feature", "note": "ts"})"}
                                                 << 0 << 0;
        // Walking back from tranche-3, the 200000-byte line, plain garbage, invalid UTF-8, broken
        // JSON, an object lacking ts and an array are all passed over, so the directive at the top
        // is still reached: 1 and 1.
        QTest::newRow("lines without both keys, and not objects, are skipped")
            << QList<QByteArray>{entry(recent, "directive"), R"(["ts", "kind"])", R"({"kind": "feature"})",
                                 R"("ts" "kind" broken)", QByteArray("\xff\xfe\"ts\"\"kind\"\x80"), "garbage",
                                 QByteArray(200000, 'x'), entry(recent, "tranche-3")}
            << 1 << 1;
        // The window is inclusive: an entry exactly 24 hours before the instant still counts.
        QTest::newRow("exactly 24 hours") << QList<QByteArray>{entry("2026-02-28T12:00:00Z", "decision")} << 1 << 0;
        // A numeric kind matches no listed word and counts for neither list.
        QTest::newRow("a kind that is not text")
            << QList<QByteArray>{R"({"ts": "2026-03-01T09:00:00Z", "kind": 3})"} << 0 << 0;
        QTest::newRow("empty") << QList<QByteArray>{} << 0 << 0;
    }
    void journalWalkFromTheEnd()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, calls);
        QFETCH(int, tranches);
        writeJournal(lines);
        AgentGreetingService greetings;
        greetings.setClock([this] { return m_now; });
        // Both queries read the same journal with a 24-hour window measured from the pinned clock;
        // only the kind lists differ.
        QCOMPARE(greetings.countJournalEntries({"directive", "decision"}, 24), calls);
        QCOMPARE(greetings.countJournalEntries({"tranche", "feature", "bugfix"}, 24), tranches);
    }

    void overlordLines()
    {
        AgentGreetingService greetings;
        greetings.setClock([this] { return m_now; });
        // With no journal at all, overlord reports the quiet line rather than zero calls.
        QCOMPARE(greetings.generate("overlord", "status"),
                 QStringLiteral("Today's been quiet. No directives queued, no decisions locked. Ready when you want "
                                "to call one."));
        // Inbox files lie in Documents, which is never read.
        touch(AppPaths::botInbox() + "/a.json", 60);
        touch(AppPaths::botInbox() + "/b.jsonl", 60);
        // "directive-queued" counts as a directive and the decision as another call, giving 2; the
        // two fresh inbox files add nothing.
        writeJournal({entry("2026-03-01T08:00:00Z", "directive-queued"), entry("2026-03-01T09:00:00Z", "decision")});
        QCOMPARE(greetings.generate("overlord", "status"),
                 QStringLiteral("Today: 2 calls locked. Want me to walk the list?"));
        writeJournal({entry("2026-03-01T09:00:00Z", "decision")});
        // A single entry switches the wording to the singular "call".
        QCOMPARE(greetings.overlordStatus(), QStringLiteral("Today: 1 call locked. Want me to walk the list?"));
    }

    void zoruvizLines()
    {
        AgentGreetingService greetings;
        greetings.setClock([this] { return m_now; });
        // With no journal, zoruviz gives its no-tranches line.
        QCOMPARE(greetings.zoruvizStatus(),
                 QStringLiteral("No tranches shipped in the last day. Either too busy planning, or you haven't "
                                "asked. Throw me a problem."));
        // A bugfix counts as a tranche; one entry gives the singular form.
        writeJournal({entry("2026-03-01T09:00:00Z", "bugfix")});
        QCOMPARE(greetings.generate("zoruviz-claude", "status"),
                 QStringLiteral("Shipped 1 tranche in the last 24 hours. Want the highlights?"));
        // "Feature" with a capital still matches, and two entries give the plural.
        writeJournal({entry("2026-03-01T09:00:00Z", "bugfix"), entry("2026-03-01T10:00:00Z", "Feature")});
        QCOMPARE(greetings.zoruvizStatus(), QStringLiteral("Shipped 2 tranches in the last 24 hours. Want the highlights?"));
    }

    // Companion counts fresh .jsonl files in the learning directory.
    void companionCountsNewCaptures()
    {
        AgentGreetingService greetings;
        greetings.setClock([this] { return m_now; });
        const QString learning = AppPaths::learningDir();
        QCOMPARE(greetings.companionStatus(),
                 QStringLiteral("I haven't picked up anything new since yesterday. Want to capture something now?"));
        touch(learning + "/turns-2026-03-01.jsonl", 3600);
        touch(learning + "/.hidden.jsonl", 60);
        touch(learning + "/old.jsonl", 25 * 3600);
        touch(learning + "/notes.json", 60);
        touch(learning + "/jsonl", 60);
        // Of the five files only the turns file counts: the hidden file is skipped, the old one is
        // 25 hours back and outside the window, notes has a .json extension, and a file named just
        // "jsonl" has no extension.
        QCOMPARE(greetings.generate("companion", "status"),
                 QStringLiteral("1 new capture landed today. Should I summarise?"));
        // Extension matching ignores case, so MORE.JSONL is the second capture.
        touch(learning + "/MORE.JSONL", 60);
        QCOMPARE(greetings.companionStatus(), QStringLiteral("2 new captures landed today. Should I summarise?"));
        // A leading ~ is expanded to the home directory; this path reaches the learning directory
        // and gives the same 2.
        QCOMPARE(greetings.countFiles("~/.claude/data/lora-train/learning", {"jsonl"}, 24), 2);
        // A missing directory counts 0 rather than failing.
        QCOMPARE(greetings.countFiles(home("nowhere"), {"jsonl"}, 24), 0);
    }

    // Designer counts entries in the training-cycles directory named with the local day's stamp,
    // so the zone decides which names count.
    void designerCountsTodaysCyclesInTheLocalZone()
    {
        AgentGreetingService greetings;
        // 12:00 UTC is already the next day in Auckland.
        greetings.setClock([this] { return m_now; });
        greetings.setTimeZone(QTimeZone("Pacific/Auckland"));
        QCOMPARE(greetings.designerStatus(),
                 QStringLiteral("No fresh training cycles today yet. The brain you're talking to is from yesterday's "
                                "run. Still sharp."));
        const QString cycles = AgentGreetingService::trainingCyclesDir();
        QDir().mkpath(cycles + "/20260302-0100-designer");
        writeFile(cycles + "/20260302-0300.tar", "x");
        QDir().mkpath(cycles + "/20260301-2300-designer");
        // The two entries named with the Auckland day's stamp count; the folder named with the UTC
        // day's stamp does not.
        QCOMPARE(greetings.generate("designer", "status"),
                 QStringLiteral("2 training cycles shipped today. Each one nudges me closer to the next thing you'll "
                                "throw at me."));
        greetings.setTimeZone(QTimeZone("America/Los_Angeles"));
        // With an explicit name prefix, only the one entry beginning with it matches.
        QCOMPARE(greetings.countDirs(cycles, "20260301", 24), 1);
        // Hidden entries are listed too.
        QDir().mkpath(cycles + "/.20260301-hidden");
        QCOMPARE(greetings.countDirs(cycles, ".2026", 24), 1);
    }

    void documentsAreProtected_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("protectedPath");
        QTest::newRow("inside") << "~/Documents/Claude/bot-inbox" << true;
        QTest::newRow("the folder itself") << "~/Documents" << false;
        QTest::newRow("climbing out") << "~/Documents/../x" << false;
        QTest::newRow("dot inside") << "~/Documents/./x" << true;
        QTest::newRow("a sibling with the same start") << "~/DocumentsOld/x" << false;
        QTest::newRow("elsewhere") << "~/.claude/data" << false;
    }
    void documentsAreProtected()
    {
        QFETCH(QString, path);
        QFETCH(bool, protectedPath);
        // expandHome runs first, so the check compares absolute paths.
        QCOMPARE(AgentGreetingService::isProtectedDocumentsPath(AgentGreetingService::expandHome(path)),
                 protectedPath);
    }

    // A folder inside Documents is never listed, readable or not.
    void protectedFoldersAreNotListed()
    {
        AgentGreetingService greetings;
        greetings.setClock([this] { return m_now; });
        const QString inside = home("Documents/Claude/bot-inbox");
        touch(inside + "/a.jsonl", 60);
        // The file is fresh and matches, yet both counters report 0 because the folder lies below
        // Documents.
        QCOMPARE(greetings.countFiles(inside, {"jsonl"}, 24), 0);
        QCOMPARE(greetings.countDirs(inside, "a", 24), 0);
        touch(home("Documents/a.jsonl"), 60);
        // Documents itself is not protected, so its own fresh file counts.
        QCOMPARE(greetings.countFiles(home("Documents"), {"jsonl"}, 24), 1);
    }

    void unreadableFoldersCountNothing()
    {
        AgentGreetingService greetings;
        greetings.setClock([this] { return m_now; });
        const QString locked = home(".claude/data/lora-train/learning");
        touch(locked + "/a.jsonl", 60);
        // Leaves only write permission, so the folder cannot be listed.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        // Root bypasses permission checks and could still list the folder, so the assertion only
        // runs for other users.
        const bool root = ::geteuid() == 0;
        if (!root)
            QCOMPARE(greetings.companionStatus(),
                     QStringLiteral("I haven't picked up anything new since yesterday. Want to capture something now?"));
        // Restores read and execute so cleanup can remove the tree.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // A journal that is a folder reads as none.
        QDir().mkpath(AgentGreetingService::zoruvizJournal());
        // With a folder at the journal's path, counting returns 0 rather than failing.
        QCOMPARE(greetings.countJournalEntries({"bugfix"}, 24), 0);
    }
};

DZ_TEST(AgentGreetingTest)
DZ_TEST(AgentGreetingStatusTest)
#include "tst_AgentGreeting.moc"
