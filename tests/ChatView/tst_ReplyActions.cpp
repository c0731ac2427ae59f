/*
 * Tests the actions shown under an agent reply. ReplyActionRulesTest covers the pure decisions:
 * which HTML block is iterated, the brief, the verdict text, how chip taps move between ratings,
 * and how saved examples are read from JSON. ReplyActionsTest runs ChatReplyActions over a real
 * chat engine and profile store, with a scripted design loop, a voice output and a feedback
 * capture attached to the engine, and reads back what reached the profile file.
 * ReplyActionsViewTest drives the same chips inside a QML messages list.
 */
#include "ChatPaneRig.h"
#include "ReplyActionFakes.h"

#include "support/TestMain.h"

#include "ChatView/ChatPaneState.h"
#include "ChatView/ChatReplyActions.h"
#include "ChatView/ReplyActionRules.h"
#include "Core/Colours.h"
#include "Core/ProfileStore.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

using ReplyActionRules::Feedback;

namespace {

// A missing or unreadable profile file reads as an empty object, as does a missing agent, so
// callers get empty results instead of an error.
QJsonObject savedPreferences(const QString &agent)
{
    const QJsonObject file = Json::readObjectFile(ProfileStore::profilePath()).value_or(QJsonObject());
    return file.value(QStringLiteral("agentPreferences")).toObject().value(agent).toObject();
}

// Reads each entry with toString, so a non-string entry comes back as an empty string.
QStringList savedList(const QString &agent, const QString &key)
{
    QStringList texts;
    for (const QJsonValue &value : savedPreferences(agent).value(key).toArray())
        texts << value.toString();
    return texts;
}

// Adds the given number of warning issues, each with a fresh id; the HTML defaults to a small
// paragraph.
DesignLoop::LoopResult loopResult(DesignLoop::StopReason reason, int iterations, int issues, double seconds,
                                  const QString &html = QStringLiteral("<p>final</p>"))
{
    DesignLoop::LoopResult result;
    result.stoppedReason = reason;
    result.iterations = iterations;
    result.elapsedSeconds = seconds;
    result.finalHTML = html;
    for (int i = 0; i < issues; ++i)
        result.finalIssues << CriticIssue(QUuid::createUuid(), {}, CriticIssue::Severity::warning,
                                          CriticIssue::Category::other, QStringLiteral("issue %1").arg(i), {});
    return result;
}

// The folder one level above the test binary, created if it is missing; the view test saves its
// screenshot there.
QString artifactsPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

} // namespace

// The pure decisions: the block iterated, the brief, the verdict, ratings.
class ReplyActionRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // Only the exact openers "html" and "HTML" count, and "html" wins even over an earlier "HTML"
    // block. Only the first "html" block is used; a blank or unclosed block yields nothing and
    // does not fall back to an "HTML" block; the content is trimmed.
    void firstIterableHTML_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("html"); // empty: nothing happens
        QTest::newRow("html") << "```html\nA\n```" << "A";
        QTest::newRow("HTML") << "```HTML\nB\n```" << "B";
        QTest::newRow("mixed case is no opener") << "```Html\nC\n```" << "";
        QTest::newRow("html wins over an earlier HTML") << "```HTML\nB\n```\n```html\nA\n```" << "A";
        QTest::newRow("only the first html block") << "```html\nA\n```\n```html\nZ\n```" << "A";
        QTest::newRow("blank block") << "```html\n  \n```" << "";
        QTest::newRow("unclosed") << "```html\nA" << "";
        QTest::newRow("svg only") << "```svg\n<svg/>\n```" << "";
        QTest::newRow("unclosed html does not fall back to HTML") << "```HTML\nB\n```\n```html\nA" << "";
        QTest::newRow("prose around, trimmed") << "Here:\n```html\n\n  <h1>x</h1>\n\n```\nDone" << "<h1>x</h1>";
    }
    void firstIterableHTML()
    {
        QFETCH(QString, body);
        QFETCH(QString, html);
        // value_or turns "nothing" into an empty string so it can be compared with the row.
        QCOMPARE(ReplyActionRules::firstIterableHTML(body).value_or(QString()), html);
    }

    // The project brief comes first. Next comes the first message whose author is exactly "You",
    // since "you" does not count. Otherwise the brief is "design refinement".
    void briefPrefersProjectThenFirstUserMessage()
    {
        const QList<ChatMessage> chat{
            ChatMessage(QStringLiteral("You"), Qt::white, QStringLiteral("first")),
            ChatMessage(QStringLiteral("Designer"), Qt::cyan, QStringLiteral("reply")),
            ChatMessage(QStringLiteral("You"), Qt::white, QStringLiteral("second")),
        };
        QCOMPARE(ReplyActionRules::iterateBrief(QStringLiteral("Pricing page"), chat), QStringLiteral("Pricing page"));
        QCOMPARE(ReplyActionRules::iterateBrief(QString(), chat), QStringLiteral("first"));
        const QList<ChatMessage> noUser{ChatMessage(QStringLiteral("you"), Qt::white, QStringLiteral("lower case")),
                                        ChatMessage(QStringLiteral("Designer"), Qt::cyan, QStringLiteral("x"))};
        QCOMPARE(ReplyActionRules::iterateBrief(QString(), noUser), QStringLiteral("design refinement"));
    }

    void verdictMessage_data()
    {
        using R = DesignLoop::StopReason;
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("issues");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("firstLine");
        // Seconds show one decimal: 41.27 becomes 41.3, and both 60.04 and 59.96 become 60.0. One
        // iteration is singular, while one issue still reads "issue remain".
        QTest::newRow("clean, plural") << int(R::clean) << 2 << 0 << 41.27
                                       << "✓ Cleared all issues in 2 iterations · 41.3s";
        QTest::newRow("clean, one") << int(R::clean) << 1 << 0 << 8.0 << "✓ Cleared all issues in 1 iteration · 8.0s";
        QTest::newRow("max, one issue") << int(R::maxIterations) << 3 << 1 << 60.04
                                        << "⚠ Hit max iterations (3); 1 issue remain · 60.0s";
        QTest::newRow("max, two issues") << int(R::maxIterations) << 3 << 2 << 59.96
                                         << "⚠ Hit max iterations (3); 2 issues remain · 60.0s";
        QTest::newRow("no improvement") << int(R::noImprovement) << 2 << 0 << 30.0
                                        << "⚠ No improvement after 2 iterations · 30.0s";
        QTest::newRow("designer failed") << int(R::designerFailed) << 1 << 0 << 3.3
                                         << "✗ Designer failed during iteration 1 · 3.3s";
        QTest::newRow("critic failed, number names the iteration")
            << int(R::criticFailed) << 2 << 0 << 9.94 << "✗ Critic failed during iteration 2 · 9.9s";
    }
    void verdictMessage()
    {
        QFETCH(int, reason);
        QFETCH(int, iterations);
        QFETCH(int, issues);
        QFETCH(double, seconds);
        QFETCH(QString, firstLine);
        const QString message = ReplyActionRules::iteratedDesignMessage(
            loopResult(DesignLoop::StopReason(reason), iterations, issues, seconds, QStringLiteral("<p>z</p>")));
        // The verdict line, a blank line, then the final HTML in an html fence.
        QCOMPARE(message, firstLine + QStringLiteral("\n\n```html\n<p>z</p>\n```"));
    }

    // Each row: the chips tapped in order, then what the lists hold and
    // which chip is lit.
    void tapsKeepOneRating_data()
    {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<bool>("disliked");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("lit");
        // Tapping the lit chip clears it; "up, star" keeps both the like and the save, "star,
        // down" leaves only the dislike, and repeated "up" still stores one entry.
        QTest::newRow("down") << QStringList{"down"} << false << true << false << "down";
        QTest::newRow("down, down clears") << QStringList{"down", "down"} << false << false << false << "none";
        QTest::newRow("down, up") << QStringList{"down", "up"} << true << false << false << "up";
        QTest::newRow("up, star") << QStringList{"up", "saved"} << true << false << true << "saved";
        QTest::newRow("star, star clears") << QStringList{"saved", "saved"} << false << false << false << "none";
        QTest::newRow("up, up, up") << QStringList{"up", "up", "up"} << true << false << false << "up";
        QTest::newRow("star, down") << QStringList{"saved", "down"} << false << true << false << "down";
    }
    void tapsKeepOneRating()
    {
        QFETCH(QStringList, taps);
        QFETCH(bool, liked);
        QFETCH(bool, disliked);
        QFETCH(bool, saved);
        QFETCH(QString, lit);
        const QString body = QStringLiteral("R");
        AgentPreferences preferences;
        for (const QString &tap : taps) {
            // Each tap is judged against the state the previous taps left, just as the row does
            // it.
            const Feedback current = ReplyActionRules::feedbackState(preferences, body);
            // Dereferenced directly, because every label in the rows is a chip label.
            const Feedback chip = *ReplyActionRules::feedbackFromLabel(tap);
            ReplyActionRules::applyFeedback(preferences, body, ReplyActionRules::feedbackAfterTap(current, chip));
        }
        // Each list holds the body once at most.
        QCOMPARE(preferences.examples.count(body), liked ? 1 : 0);
        QCOMPARE(preferences.negativeExamples.count(body), disliked ? 1 : 0);
        QCOMPARE(preferences.savedExamples.count(body), saved ? 1 : 0);
        QCOMPARE(ReplyActionRules::captureLabel(ReplyActionRules::feedbackState(preferences, body)), lit);
    }

    void stateOfHandWrittenLists()
    {
        AgentPreferences both;
        both.examples = {QStringLiteral("R")};
        both.negativeExamples = {QStringLiteral("R")};
        // Liked wins over an older dislike of the same text.
        QCOMPARE(ReplyActionRules::feedbackState(both, QStringLiteral("R")), Feedback::up);
        // No preferences at all reads as no rating.
        QCOMPARE(ReplyActionRules::feedbackState(std::nullopt, QStringLiteral("R")), Feedback::none);
        // An empty body is a text like any other.
        AgentPreferences empty;
        empty.examples = {QString()};
        // The empty string is matched like any other text.
        QCOMPARE(ReplyActionRules::feedbackState(empty, QString()), Feedback::up);
    }

    void savedListIsOptionalInTheFile()
    {
        QJsonObject five{{"voice", ""},
                         {"focus", QJsonArray()},
                         {"examples", QJsonArray{"a"}},
                         {"negativeExamples", QJsonArray()},
                         {"customInstructions", ""}};
        const auto older = AgentPreferences::fromJson(five);
        QVERIFY(older);
        QVERIFY(older->savedExamples.isEmpty());
        // A file without a saved list reads as empty and writes back without the key, so older
        // files round-trip unchanged.
        QCOMPARE(older->toJson(), five);

        AgentPreferences starred = *older;
        starred.savedExamples = {QStringLiteral("a")};
        const QJsonObject written = starred.toJson();
        QCOMPARE(written.value("savedExamples").toArray(), QJsonArray{"a"});
        // A non-empty saved list is written out and read back equal.
        QCOMPARE(AgentPreferences::fromJson(written), std::optional<AgentPreferences>(starred));

        five.insert("savedExamples", QJsonArray{1});
        QString error;
        // A non-string entry in the saved list makes parsing fail, with an error text.
        QVERIFY(!AgentPreferences::fromJson(five, &error));
        QVERIFY(!error.isEmpty());
    }
};

// The actions against the real engine, its log and the real profile store.
class ReplyActionsTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        ChatPaneRig chatRig;
        ProfileStore profiles;
        ScriptedDesignLoop loop;
        PublishingVoiceOutput voice;
        FeedbackCapture capture;
        QTemporaryDir projectRoot;
        // Members are built in declaration order, so the temporary root exists before the store
        // that uses its path, and the store exists before the view model.
        ProjectStore projectStore{projectRoot.path()};
        DesignProjectViewModel project{projectStore};
        // A pointer so a test can close the pane while a loop is still running.
        std::unique_ptr<ChatPaneState> pane = std::make_unique<ChatPaneState>();

        explicit Rig(bool withProfile = true)
        {
            // Without a profile the store is reset, so taps have nowhere to write.
            if (withProfile)
                profiles.createProfile(QStringLiteral("ann@example.com"), QStringLiteral("email"));
            else
                profiles.reset();
            // Partners go on the engine before the pane gets the chat; the pane's actions then
            // report the engine's partners.
            chatRig.chat->attachVoiceOutput(&voice, &profiles);
            chatRig.chat->attachCaptureService(&capture);
            chatRig.chat->attachDesignLoop(&loop);
            pane->replyActions()->setDesignProject(&project);
            pane->setChat(chatRig.chat.get());
        }
        ChatReplyActions &actions() { return *pane->replyActions(); }
        // Returns the appended message so a test can use its body and id.
        ChatMessage reply(const QString &body, const QString &author = QStringLiteral("Designer"))
        {
            ChatMessage message(author, Qt::cyan, body);
            chatRig.chat->appendMessage(message);
            return message;
        }
    };

private slots:
    void panePicksItsPartnersFromTheEngine()
    {
        Rig rig;
        QCOMPARE(rig.actions().designLoop(), &rig.loop);
        QCOMPARE(rig.actions().profileStore(), &rig.profiles);
        QCOMPARE(rig.actions().capture(), &rig.capture);
        QCOMPARE(rig.actions().voiceOutput(), &rig.voice);
        QVERIFY(rig.actions().iterateAvailable());
        QVERIFY(rig.actions().speakAvailable());

        // A pane over a bare engine has no partners: both actions are unavailable and every tap
        // leaves the rating at "none".
        ChatPaneRig bare;
        ChatPaneState lonely;
        lonely.setChat(bare.chat.get());
        QVERIFY(!lonely.replyActions()->iterateAvailable());
        QVERIFY(!lonely.replyActions()->speakAvailable());
        // Without partners every action is a harmless no-op.
        lonely.triggerIterate(QStringLiteral("```html\n<p/>\n```"));
        lonely.replyActions()->tapSpeak(QUuid::createUuid().toString(), QStringLiteral("hi"));
        lonely.replyActions()->tapFeedback(QStringLiteral("x"), QStringLiteral("up"));
        QCOMPARE(lonely.replyActions()->feedbackStateOf(QStringLiteral("x")), QStringLiteral("none"));
    }

    void tapsWriteTheProfileAndMarkTheCapture()
    {
        Rig rig;
        const ChatMessage r = rig.reply(QStringLiteral("R"));
        // The rating is stored for the target agent, "designer", under the list matching the chip.
        rig.actions().tapFeedback(r.body(), QStringLiteral("down"));
        QCOMPARE(savedList("designer", "negativeExamples"), QStringList{"R"});
        QCOMPARE(rig.actions().feedbackStateOf(r.body()), QStringLiteral("down"));
        rig.actions().tapFeedback(r.body(), QStringLiteral("up"));
        // Up then star: liked and saved, with the earlier dislike gone.
        rig.actions().tapFeedback(r.body(), QStringLiteral("saved"));
        QCOMPARE(savedList("designer", "examples"), QStringList{"R"});
        QCOMPARE(savedList("designer", "negativeExamples"), QStringList());
        QCOMPARE(savedList("designer", "savedExamples"), QStringList{"R"});
        QCOMPARE(rig.actions().feedbackState(r), Feedback::saved);

        // One capture mark per tap: three taps, three marks.
        QCOMPARE(rig.capture.marks.size(), 3);
        QCOMPARE(rig.capture.marks.last().feedback, QStringLiteral("saved"));
        QCOMPARE(rig.capture.marks.last().response, QStringLiteral("R"));
        const QString sessionName = QFileInfo(rig.chatRig.conversations.sessionURL().toLocalFile()).fileName();
        QVERIFY(sessionName.endsWith(QStringLiteral(".jsonl")));
        // The conversation id is the session file name without its six-character ".jsonl" suffix.
        QCOMPARE(rig.capture.marks.last().conversationID, sessionName.chopped(6));

        // Tapping the lit star clears the rating: the mark reads "none" and the like is removed
        // too.
        rig.actions().tapFeedback(r.body(), QStringLiteral("saved"));
        QCOMPARE(rig.capture.marks.last().feedback, QStringLiteral("none"));
        QCOMPARE(savedList("designer", "examples"), QStringList());
    }

    void ratingsBelongToTheAgentAddressedNow()
    {
        Rig rig;
        rig.reply(QStringLiteral("same text"));
        rig.reply(QStringLiteral("same text"));
        // Two replies with the same text share one rating, since ratings are kept by text.
        rig.actions().tapFeedback(QStringLiteral("same text"), QStringLiteral("up"));
        QCOMPARE(rig.actions().feedbackStateOf(QStringLiteral("same text")), QStringLiteral("up"));

        QSignalSpy revisions(&rig.actions(), &ChatReplyActions::feedbackRevisionChanged);
        // Changing the target agent bumps the revision so chips re-read their state; the new agent
        // has no rating for this text yet.
        rig.chatRig.chat->setTargetAgent(QStringLiteral("lex"));
        QVERIFY(!revisions.isEmpty());
        QCOMPARE(rig.actions().feedbackStateOf(QStringLiteral("same text")), QStringLiteral("none"));
        rig.actions().tapFeedback(QStringLiteral("same text"), QStringLiteral("down"));
        QCOMPARE(savedList("lex", "negativeExamples"), QStringList{"same text"});
        // Lex's dislike leaves the designer's like untouched.
        QCOMPARE(savedList("designer", "examples"), QStringList{"same text"});
    }

    void largeBodyIsStoredOnce()
    {
        Rig rig;
        // A body of 1,048,576 characters.
        const QString big(1024 * 1024, QLatin1Char('x'));
        rig.actions().tapFeedback(big, QStringLiteral("up"));
        rig.actions().recordFeedback(big, QStringLiteral("up"));
        // Rated through both entry points, it is stored once and in full.
        QCOMPARE(savedList("designer", "examples").size(), 1);
        QCOMPARE(savedList("designer", "examples").first().size(), big.size());
    }

    void noProfileStoresNothing()
    {
        Rig rig(false);
        rig.actions().tapFeedback(QStringLiteral("R"), QStringLiteral("down"));
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
        QCOMPARE(rig.actions().feedbackStateOf(QStringLiteral("R")), QStringLiteral("none"));
    }

    void unwritableProfileKeepsTheRowWorking()
    {
        Rig rig;
        // A folder where the file should be: no save can replace it.
        QVERIFY(QFile::remove(ProfileStore::profilePath()));
        QVERIFY(QDir().mkpath(ProfileStore::profilePath()));
        rig.actions().tapFeedback(QStringLiteral("R"), QStringLiteral("down"));
        // The failed save is recorded, yet the in-memory rating and the capture mark still follow
        // the tap, and a second tap clears it.
        QVERIFY(rig.profiles.lastError().has_value());
        QCOMPARE(rig.actions().feedbackStateOf(QStringLiteral("R")), QStringLiteral("down"));
        QCOMPARE(rig.capture.marks.size(), 1);
        rig.actions().tapFeedback(QStringLiteral("R"), QStringLiteral("down"));
        QCOMPARE(rig.actions().feedbackStateOf(QStringLiteral("R")), QStringLiteral("none"));
        // Removes the folder so later tests can write the profile.
        QVERIFY(QDir(ProfileStore::profilePath()).removeRecursively());
    }

    void iterateRunsTheLoopOnceAndAppendsTheVerdict()
    {
        Rig rig;
        rig.reply(QStringLiteral("first"), QStringLiteral("You"));
        // The lower-case html block is iterated even though an "HTML" block comes first.
        const ChatMessage design = rig.reply(QStringLiteral("Here\n```HTML\n<p>b</p>\n```\n```html\n<p>a</p>\n```"));
        rig.reply(QStringLiteral("second"), QStringLiteral("You"));
        rig.loop.answer = loopResult(DesignLoop::StopReason::clean, 2, 0, 41.27, QStringLiteral("<p>done</p>"));

        QSignalSpy labels(&rig.actions(), &ChatReplyActions::iterateLabelChanged);
        rig.pane->triggerIterate(design.body());
        QCOMPARE(rig.loop.htmls, QStringList{"<p>a</p>"});
        // The brief is the first message by "You", not the later one.
        QCOMPARE(rig.loop.briefs, QStringList{"first"});
        QVERIFY(rig.actions().iterating());
        QCOMPARE(rig.actions().iterateLabel(), QStringLiteral("Iter 1/3"));
        // Moves the scripted loop on to its second iteration; the label follows.
        rig.loop.advance(2);
        QCOMPARE(rig.actions().iterateLabel(), QStringLiteral("Iter 2/3"));
        QVERIFY(labels.size() >= 2);

        // A second chip while the loop runs starts nothing.
        rig.actions().triggerIterate(design);
        QCOMPARE(rig.loop.htmls.size(), 1);

        // Lets the loop finish; its verdict is logged as a reply from "Designer (iterated)" and
        // the label returns to "Iterate".
        rig.loop.gate.open();
        QTRY_COMPARE(rig.chatRig.loggedBodies(QStringLiteral("Designer (iterated)")).size(), 1);
        QCOMPARE(rig.chatRig.loggedBodies(QStringLiteral("Designer (iterated)")).first(),
                 QStringLiteral("✓ Cleared all issues in 2 iterations · 41.3s\n\n```html\n<p>done</p>\n```"));
        QVERIFY(!rig.actions().iterating());
        QCOMPARE(rig.actions().iterateLabel(), QStringLiteral("Iterate"));
    }

    void iterateBriefComesFromTheProjectOrTheFallback()
    {
        Rig rig;
        // Opened first so each loop finishes and the second tap is not ignored as a loop already
        // running.
        rig.loop.gate.open();
        rig.reply(QStringLiteral("a reply"));
        // No project brief and no message by "You" yet, so the fallback brief is used.
        rig.actions().triggerIterate(QStringLiteral("```html\n<p/>\n```"));
        rig.project.setBrief(QStringLiteral("Pricing page"));
        rig.reply(QStringLiteral("first"), QStringLiteral("You"));
        // The project brief now wins over the message by "You" added before it.
        rig.actions().triggerIterate(QStringLiteral("```html\n<p/>\n```"));
        QCOMPARE(rig.loop.briefs, (QStringList{"design refinement", "Pricing page"}));
    }

    void iterateWithoutACompleteBlockDoesNothing()
    {
        Rig rig;
        // The same bodies that yield nothing in the rule rows: blank, unclosed, svg only and a
        // mixed-case opener.
        for (const QString &body : {QStringLiteral("```html\n   \n```"), QStringLiteral("```html\n<p>open"),
                                   QStringLiteral("```svg\n<svg/>\n```"), QStringLiteral("```Html\nC\n```")})
            rig.actions().triggerIterate(body);
        QVERIFY(rig.loop.htmls.isEmpty());
        QVERIFY(!rig.actions().iterating());
        // Gives a stray verdict time to land before checking the log.
        QTest::qWait(20);
        QVERIFY(rig.chatRig.loggedBodies(QStringLiteral("Designer (iterated)")).isEmpty());
    }

    void failedLoopStillLandsAfterThePaneIsGone()
    {
        Rig rig;
        rig.loop.answer = loopResult(DesignLoop::StopReason::criticFailed, 2, 0, 9.94, QStringLiteral("<p>half</p>"));
        rig.pane->triggerIterate(QStringLiteral("```html\n<p>x</p>\n```"));
        // The pane is gone before the loop ends, yet the engine still logs the verdict.
        rig.pane.reset();
        rig.loop.gate.open();
        QTRY_COMPARE(rig.chatRig.loggedBodies(QStringLiteral("Designer (iterated)")),
                     QStringList{"✗ Critic failed during iteration 2 · 9.9s\n\n```html\n<p>half</p>\n```"});
    }

    void speakReadsOrStopsTheReply()
    {
        Rig rig;
        const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The help text depends only on whether the chip is playing.
        QCOMPARE(rig.actions().speakHelp(rig.actions().isPlaying(first)), QStringLiteral("Read aloud"));
        rig.actions().tapSpeak(first, QStringLiteral("hello"));
        QCOMPARE(rig.voice.spoken.size(), 1);
        QCOMPARE(rig.voice.spoken[0].text, QStringLiteral("hello"));
        QCOMPARE(rig.voice.spoken[0].messageID, std::optional<QUuid>(QUuid(first)));
        QCOMPARE(rig.voice.spoken[0].agentID, std::optional<QString>(QStringLiteral("designer")));
        // A tapped reply is not spoken on the fast path, unlike the press-to-talk playback.
        QCOMPARE(rig.voice.spoken[0].fastPath, false);
        QVERIFY(rig.actions().isPlaying(first));
        QCOMPARE(rig.actions().speakHelp(true), QStringLiteral("Stop speaking"));

        // Reading a second reply moves the lit chip.
        rig.actions().tapSpeak(second, QStringLiteral("there"));
        QVERIFY(!rig.actions().isPlaying(first));
        QVERIFY(rig.actions().isPlaying(second));
        // Tapping the playing reply stops the output once and clears the playing id.
        rig.actions().tapSpeak(second, QStringLiteral("there"));
        QCOMPARE(rig.voice.stops, 1);
        QVERIFY(!rig.actions().isPlaying(second));
        QCOMPARE(rig.actions().speakingMessageID(), QString());

        // Text of only blanks and a line break is not spoken: the count stays at two.
        rig.actions().tapSpeak(first, QStringLiteral("  \n"));
        QCOMPARE(rig.voice.spoken.size(), 2);
    }

    void helpsNameEachChip_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("help");
        // Any active chip shows "Click to clear", whatever its kind.
        QTest::newRow("up") << "up" << false << "Helpful — Companion learns your taste";
        QTest::newRow("down") << "down" << false << "Off the mark — agent will avoid this";
        QTest::newRow("star") << "saved" << false << "Save as an example to match later";
        QTest::newRow("active") << "down" << true << "Click to clear";
    }
    void helpsNameEachChip()
    {
        QFETCH(QString, chip);
        QFETCH(bool, active);
        QFETCH(QString, help);
        QCOMPARE(ChatReplyActions::feedbackHelp(chip, active), help);
    }
};

// The chips as the user sees them under a reply, over the real engine.
class ReplyActionsViewTest : public QObject
{
    Q_OBJECT
private slots:
    void chipsFollowTheServices()
    {
        ChatPaneRig rig;
        ProfileStore profiles;
        profiles.createProfile(QStringLiteral("ann@example.com"), QStringLiteral("email"));
        ScriptedDesignLoop loop;
        PublishingVoiceOutput voice;
        FeedbackCapture capture;
        rig.chat->attachVoiceOutput(&voice, &profiles);
        rig.chat->attachCaptureService(&capture);
        rig.chat->attachDesignLoop(&loop);
        QmlScene scene("ChatMessagesList { width: 600; height: 500; artifactPreviewEnabled: false\n"
                       "  paneState: ChatPaneState {} }",
                       {600, 500});
        QVERIFY_SCENE(scene);
        const ChatMessage reply(QStringLiteral("Designer"), Qt::cyan,
                                QStringLiteral("A hero:\n```html\n<h1>Hi</h1>\n```"));
        rig.chat->appendMessage(reply);

        QTRY_VERIFY(scene.find("downChip"));
        // Each chip exists and is visible; speak, up, down and star then sit left to right.
        for (const char *name : {"speakChip", "upChip", "downChip", "savedChip", "iterateChip"})
            QVERIFY2(scene.find(name)->isVisible(), name);
        auto *speak = scene.find("speakChip");
        auto *up = scene.find("upChip");
        auto *down = scene.find("downChip");
        auto *star = scene.find("savedChip");
        QVERIFY(speak->x() < up->x() && up->x() < down->x() && down->x() < star->x());
        QCOMPARE(scene.find("iterateLabel")->property("text").toString(), QStringLiteral("Iterate"));

        QVERIFY(savedPreferences("designer").isEmpty());
        // A real click on the down chip writes the dislike, marks the capture, and shows a filled
        // symbol in the error colour.
        scene.click(QmlScene::centreOf(down));
        QTRY_VERIFY(down->property("active").toBool());
        QCOMPARE(down->property("shownSymbol").toString(), QStringLiteral("hand.thumbsdown.fill"));
        QCOMPARE(down->property("tint").value<QColor>(), Colours::shared().light()->error);
        QCOMPARE(down->property("help").toString(), QStringLiteral("Click to clear"));
        QCOMPARE(savedList("designer", "negativeExamples"), QStringList{reply.body()});
        QCOMPARE(capture.marks.last().feedback, QStringLiteral("down"));
        QVERIFY(!up->property("active").toBool());

        // Speaking uses the reply's prose, not its full body, and the chip lights once playback
        // starts.
        scene.click(QmlScene::centreOf(speak));
        QCOMPARE(voice.spoken.size(), 1);
        QCOMPARE(voice.spoken[0].messageID, std::optional<QUuid>(reply.id()));
        QCOMPARE(voice.spoken[0].text, reply.prose());
        QTRY_VERIFY(speak->property("active").toBool());
        QCOMPARE(speak->property("help").toString(), QStringLiteral("Stop speaking"));

        auto *iterate = scene.find("iterateChip");
        // The iterate chip sends the reply's HTML and is disabled while the loop runs.
        scene.click(QmlScene::centreOf(iterate));
        QCOMPARE(loop.htmls, QStringList{"<h1>Hi</h1>"});
        QTRY_COMPARE(scene.find("iterateLabel")->property("text").toString(), QStringLiteral("Iter 1/3"));
        QVERIFY(!iterate->isEnabled());
        loop.advance(2);
        QTRY_COMPARE(scene.find("iterateLabel")->property("text").toString(), QStringLiteral("Iter 2/3"));
        scene.window().grabWindow().save(artifactsPath(QStringLiteral("reply-actions.png")));

        loop.gate.open();
        // The verdict adds a second row to the list, and the chip becomes enabled again.
        QTRY_COMPARE(scene.root()->property("count").toInt(), 2);
        QTRY_VERIFY(iterate->isEnabled());
    }

    // While a loop runs only the reply it works on shows its progress; the
    // other replies' chips wait, and the user's own text, fences and all,
    // carries no design row at all.
    void onlyTheIteratedReplyShowsTheLoop()
    {
        ChatPaneRig rig;
        ScriptedDesignLoop loop;
        rig.chat->attachDesignLoop(&loop);
        QmlScene scene("ChatMessagesList { width: 600; height: 700; artifactPreviewEnabled: false\n"
                       "  paneState: ChatPaneState {} }",
                       {600, 700});
        QVERIFY_SCENE(scene);
        // A user message that mentions html fences but contains no closed block.
        const QString prompt = QStringLiteral("Emit a SINGLE ```html code block with the page.\n\nOutput: one "
                                              "```html block, full document.");
        rig.chat->appendMessage(ChatMessage(QStringLiteral("You"), Qt::gray, prompt));
        const ChatMessage older(QStringLiteral("Designer"), Qt::cyan, QStringLiteral("Old\n```html\n<p>old</p>\n```"));
        const ChatMessage newer(QStringLiteral("Designer"), Qt::cyan, QStringLiteral("New\n```html\n<p>new</p>\n```"));
        rig.chat->appendMessage(older);
        rig.chat->appendMessage(newer);
        // The bubble of a message, found by its body.
        const auto bubble = [&](const QString &body) -> QQuickItem * {
            auto *content = scene.root()->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *item : content->childItems()) {
                if (item->property("body").toString() == body)
                    return item;
            }
            return nullptr;
        };
        QTRY_VERIFY(bubble(prompt) && bubble(older.body()) && bubble(newer.body()));
        // The user's message shows its text but no artifact row.
        QVERIFY(!QmlScene::itemBelow(bubble(prompt), QStringLiteral("artifactRow"))->isVisible());
        QCOMPARE(QmlScene::itemBelow(bubble(prompt), QStringLiteral("bubbleText"))->property("text").toString(), prompt);
        // Index 0 is a null placeholder, so indexes 1 and 2 line up with the older and newer
        // replies.
        const QList<QQuickItem *> chips{nullptr, QmlScene::itemBelow(bubble(older.body()), QStringLiteral("iterateChip")),
                                        QmlScene::itemBelow(bubble(newer.body()), QStringLiteral("iterateChip"))};
        QVERIFY(chips.at(1)->isVisible() && chips.at(2)->isVisible());

        // Emits the chip's clicked signal directly, without a mouse click.
        QMetaObject::invokeMethod(chips.at(2), "clicked");
        QCOMPARE(loop.htmls, QStringList{"<p>new</p>"});
        const auto label = [&](int row) {
            return QmlScene::itemBelow(chips.at(row), QStringLiteral("iterateLabel"))->property("text").toString();
        };
        QTRY_COMPARE(label(2), QStringLiteral("Iter 1/3"));
        QCOMPARE(label(1), QStringLiteral("Iterate"));
        // Only the newer reply shows progress, yet both chips are disabled, and the older one
        // shows no progress bar.
        QVERIFY(!chips.at(1)->isEnabled() && !chips.at(2)->isEnabled());
        QVERIFY(!QmlScene::itemBelow(chips.at(1), QStringLiteral("iterateProgress"))->isVisible());
        loop.gate.open();
        // Once the loop ends the older chip is enabled again and the newer label returns to
        // "Iterate".
        QTRY_VERIFY(chips.at(1)->isEnabled());
        QCOMPARE(label(2), QStringLiteral("Iterate"));
    }

    void missingPartnersHideOrDisableChips()
    {
        ChatPaneRig rig;
        QmlScene scene("ChatMessagesList { width: 600; height: 500; artifactPreviewEnabled: false\n"
                       "  paneState: ChatPaneState {} }",
                       {600, 500});
        QVERIFY_SCENE(scene);
        rig.chat->appendMessage(ChatMessage(QStringLiteral("Designer"), Qt::cyan,
                                            QStringLiteral("```html\n<p/>\n```")));
        QTRY_VERIFY(scene.find("speakChip"));
        // With no partners the iterate chip is hidden and speak is disabled.
        QVERIFY(!scene.find("iterateChip")->isVisible());
        QVERIFY(!scene.find("speakChip")->isEnabled());
        scene.click(QmlScene::centreOf(scene.find("upChip")));
        // Clicking up without a profile store lights nothing.
        QVERIFY(!scene.find("upChip")->property("active").toBool());
    }
};

DZ_TEST(ReplyActionRulesTest)
DZ_TEST(ReplyActionsTest)
DZ_TEST(ReplyActionsViewTest)

#include "tst_ReplyActions.moc"
