/*
 * Tests the three follow-up passes that ChatViewModel runs on a finished reply: the
 * designer/critic quality loop, skill invocation and image generation. Each uses fakes that hold
 * their results until the test opens a Gate. FollowUpRig wires a ChatViewModel to those fakes and
 * installs static parse and generate functions on SkillInvokerService and ImageGenService. Its
 * destructor resets them, so each test builds one rig, appends a reply, calls a runXIfApplicable
 * method, opens gates and then compares the stored message with the snapshot. The order tests open
 * gates in every permutation to check that results merge. The last class runs the real invoker on
 * a Python script written into the superpowers directory.
 */
#include "support/LateChatPartnerFakes.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "ImageStudio/ImageGenService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Message = ChatViewModel::Message;
using StopReason = DesignLoop::StopReason;

// The two replies differ only in the HTML fence, v1 against v3. When the loop's final HTML is
// "<p>v3</p>", the v1 fence of designReply is rewritten so that the body equals revisedReply.
const QString designReply = QStringLiteral("Here it is:\n```html\n<p>v1</p>\n```\nTell me more.");
const QString revisedReply = QStringLiteral("Here it is:\n```html\n<p>v3</p>\n```\nTell me more.");

// Each call gets a fresh UUID. The given name goes into the /tmp path and also comes back as
// displayName, which is the only field the tests compare.
SkillArtifact artifactNamed(const QString &name)
{
    return SkillArtifact{QUuid::createUuid(), QStringLiteral("skill"), "/tmp/" + name, name, QDateTime()};
}

// The path is taken by value when the generate function runs, so changing imagePath afterwards has
// no effect. A nullopt path means generation produced no file.
QCoro::Task<std::optional<QString>> lateImage(Gate *gate, std::optional<QString> path)
{
    co_await gate->wait();
    co_return path;
}

// "[skill: <name> <args>]" blocks, as the skills subsystem will read them.
QList<SkillInvokerService::SkillBlock> skillBlocksOf(const QString &reply)
{
    // Group 1 is a run of non-space characters after "[skill: " and group 2 is everything up to
    // the first ']'. For example, "[skill: docx {\"a\":1}]" gives ("docx", "{\"a\":1}"), and an
    // argument that contains ']' would be cut short.
    static const QRegularExpression block(QStringLiteral("\\[skill: (\\S+) ([^\\]]*)\\]"));
    QList<SkillInvokerService::SkillBlock> blocks;
    // globalMatch yields non-overlapping matches left to right, so the blocks keep reply order.
    // The sequential artifact test depends on that order.
    for (auto it = block.globalMatch(reply); it.hasNext();) {
        const auto match = it.next();
        blocks << SkillInvokerService::SkillBlock{match.captured(1), match.captured(2)};
    }
    return blocks;
}

// Only the first "[[image: …]]" counts. "Here [[image: a red fox]] you go" yields ("Here  you go",
// "a red fox"), and a reply with no directive comes back unchanged with no prompt.
ImageGenService::Directive imageDirectiveOf(const QString &reply)
{
    static const QRegularExpression directive(QStringLiteral("\\[\\[image: ([^\\]]+)\\]\\]"));
    const auto match = directive.match(reply);
    if (!match.hasMatch())
        return {reply, std::nullopt};
    // remove() mutates its string, so a copy is made instead of touching the const reference.
    return {QString(reply).remove(match.capturedStart(), match.capturedLength()), match.captured(1)};
}

// An engine whose follow-up partners finish when the test opens their gates.
struct FollowUpRig
{
    ClusterClient cluster;
    // Held by pointer so engineGoneWhilePassesWait can destroy the view model while passes are
    // still waiting. It is declared after cluster because its constructor takes the cluster.
    std::unique_ptr<ChatViewModel> chat = std::make_unique<ChatViewModel>(cluster);
    LateDesignLoop loop;
    LateSkillInvoker skills;
    Gate imageGate;
    std::optional<QString> imagePath;
    QStringList imagePrompts;
    // One entry per multiModelStatusChanged signal. A cleared status shows up as an invalid
    // QVariant.
    QList<QVariant> statuses;

    FollowUpRig()
    {
        chat->attachDesignLoop(&loop);
        chat->attachSkillInvoker(&skills);
        // chat is the connection context, so Qt drops this lambda when the view model is
        // destroyed. After reset() nothing more is appended.
        QObject::connect(chat.get(), &ChatViewModel::multiModelStatusChanged, chat.get(),
                         [this] { statuses << chat->property("multiModelStatus"); });
        // These setters change process-wide state. The destructor sets each back to an empty
        // function so later tests never call lambdas that captured a destroyed rig.
        SkillInvokerService::setParseSkillBlocksFunction(skillBlocksOf);
        ImageGenService::setDirectiveFunction(imageDirectiveOf);
        // Only a prompt starting with "draw " is an image request: "draw a cat" gives "a cat", and
        // "hello" gives nullopt.
        ImageGenService::setIntentFunction([](const QString &prompt) -> std::optional<QString> {
            if (prompt.startsWith(QStringLiteral("draw ")))
                return prompt.mid(5);
            return std::nullopt;
        });
        // The prompt is recorded as soon as generation is requested. The image tests compare
        // imagePrompts right after runImageGenIfApplicable returns, before any gate opens.
        ImageGenService::setGenerateFunction([this](QString prompt) {
            imagePrompts << prompt;
            return lateImage(&imageGate, imagePath);
        });
    }
    ~FollowUpRig()
    {
        SkillInvokerService::setParseSkillBlocksFunction({});
        ImageGenService::setDirectiveFunction({});
        ImageGenService::setIntentFunction({});
        ImageGenService::setGenerateFunction({});
    }

    // The returned value is the snapshot at append time, which tests later compare with current()
    // to prove nothing changed.
    Message reply(const QString &body)
    {
        const Message message = chat->makeMessage(QStringLiteral("Designer"), Qt::blue, body);
        chat->appendMessage(message);
        return message;
    }
    // Dereferences the lookup without checking, so it may only be used for messages still in the
    // chat.
    Message current(const Message &message) const { return *chat->message(message.id()); }
};

} // namespace

// The designer/critic loop over a design reply.
class QualityLoopPassTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row breaks exactly one precondition (auto-critic, an attached loop, the "designer"
    // target, or an HTML artifact in the reply) while the others hold.
    void notApplicable_data()
    {
        QTest::addColumn<bool>("autoCritic");
        QTest::addColumn<bool>("loopLinked");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body");
        QTest::newRow("auto-critic off") << false << true << "designer" << designReply;
        QTest::newRow("no design loop") << true << false << "designer" << designReply;
        QTest::newRow("target not designer") << true << true << "builder" << designReply;
        QTest::newRow("no artifact") << true << true << "designer" << "Just words.";
    }
    // With any precondition missing the loop must not start. The fake gets no brief, no status is
    // published and the stored message stays equal to its snapshot.
    void notApplicable()
    {
        QFETCH(bool, autoCritic);
        QFETCH(bool, loopLinked);
        QFETCH(QString, target);
        QFETCH(QString, body);
        FollowUpRig rig;
        rig.chat->setAutoCriticEnabled(autoCritic);
        if (!loopLinked)
            rig.chat->attachDesignLoop(nullptr);
        rig.chat->setTargetAgent(target);
        const Message reply = rig.reply(body);
        rig.chat->runQualityLoopIfApplicable(reply, QStringLiteral("a landing page"), body);

        QVERIFY(rig.loop.briefs.isEmpty());
        QVERIFY(rig.statuses.isEmpty());
        QCOMPARE(rig.current(reply), reply);
    }

    // In these rows the badge's resolved count is always one less than iterations, so three rounds
    // give 2. A clean first round gets no badge and no rewrite. An empty final design leaves an
    // empty fence rather than dropping it.
    void loopOutcome_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("finalHTML");
        QTest::addColumn<QString>("body");   // "" for unchanged
        QTest::addColumn<QString>("badge");  // "<iterations> <resolved> <seconds> <reason>", "" for none
        QTest::newRow("clean at once") << 1 << int(StopReason::clean) << "<p>v3</p>" << "" << "";
        QTest::newRow("three rounds") << 3 << int(StopReason::noImprovement) << "<p>v3</p>" << revisedReply
                                      << "3 2 4.2 noImprovement";
        QTest::newRow("designer failed") << 2 << int(StopReason::designerFailed) << "<p>v3</p>" << revisedReply
                                         << "2 1 4.2 designerFailed";
        QTest::newRow("empty final design") << 2 << int(StopReason::criticFailed) << ""
                                            << "Here it is:\n```html\n\n```\nTell me more." << "2 1 4.2 criticFailed";
    }
    // The pass starts synchronously. The status, brief and extracted v1 HTML are checked before
    // the gate opens, and the status is cleared only once the answer lands.
    void loopOutcome()
    {
        QFETCH(int, iterations);
        QFETCH(int, reason);
        QFETCH(QString, finalHTML);
        QFETCH(QString, body);
        QFETCH(QString, badge);
        FollowUpRig rig;
        rig.loop.answer = {finalHTML, iterations, {}, StopReason(reason), 4.2};
        rig.reply(QStringLiteral("earlier"));
        const Message reply = rig.reply(designReply);
        // Row 1 is expected in dataChanged because the "earlier" message occupies row 0, which
        // checks that the right row is signalled.
        QSignalSpy changed(rig.chat->messagesModel(), &QAbstractItemModel::dataChanged);

        rig.chat->runQualityLoopIfApplicable(reply, QStringLiteral("a landing page"), designReply);
        QCOMPARE(rig.statuses, QList<QVariant>{QStringLiteral("Critic auditing…")});
        QCOMPARE(rig.loop.briefs, QStringList{"a landing page"});
        QCOMPARE(rig.loop.htmls, QStringList{"<p>v1</p>"});

        rig.loop.gate.open();
        QTRY_COMPARE(rig.statuses.size(), 2);
        QCOMPARE(rig.statuses.constLast(), QVariant());
        const Message after = rig.current(reply);
        if (badge.isEmpty()) {
            QCOMPARE(after, reply);
            QCOMPARE(changed.size(), 0);
            return;
        }
        QCOMPARE(after.body(), body);
        // The prose is the body with the fenced block removed.
        QCOMPARE(after.prose(), QStringLiteral("Here it is:\n\nTell me more."));
        QVERIFY(after.qualityLoop());
        const QualityLoopBadge &got = *after.qualityLoop();
        QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(got.iterations).arg(got.issuesResolved).arg(got.elapsedSeconds)
                     .arg(got.stoppedReason),
                 badge);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.constFirst().at(0).toModelIndex().row(), 1);
    }

    // The gate is opened first, so the answer is ready at once.
    void vanishedReplyIsLeftAlone()
    {
        FollowUpRig rig;
        rig.loop.answer = {"<p>v3</p>", 3, {}, StopReason::maxIterations, 1};
        rig.loop.gate.open();
        const Message kept = rig.reply(designReply);
        // gone is built but never appended. The loop still runs and clears its status, but its
        // result must not create or alter any message.
        const Message gone = rig.chat->makeMessage(QStringLiteral("Designer"), Qt::blue, designReply);
        rig.chat->runQualityLoopIfApplicable(gone, QStringLiteral("brief"), designReply);
        QTRY_COMPARE(rig.statuses.size(), 2);
        QCOMPARE(rig.chat->messages(), QList<Message>{kept});
    }
};

// Skill files: the reply's skill blocks, or a slide-deck request.
class SkillPassTest : public QObject
{
    Q_OBJECT
private slots:
    // Invocations read "<agent> <skill> <args>". In these rows pptx goes to designer and other
    // skills to the builder target. A deck prompt takes the text after "about" as topic, or the
    // whole prompt without it. Double quotes become single quotes, JSON escapes backslash and tab,
    // and the slug lowercases and joins ASCII word runs with '-' ("über" gives "ber"). Blocks in
    // the reply replace deck intent.
    void blocksRun_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("replyBody");
        QTest::addColumn<QStringList>("invocations");
        QTest::newRow("pitch deck") << "make me a pitch deck about solar energy for schools" << "Sure."
                                    << QStringList{"designer pptx {\"topic\":\"solar energy for schools\","
                                                   "\"topic_slug\":\"solar-energy-for-schools\"}"};
        QTest::newRow("short topic") << "make a deck on AI" << "Sure."
                                     << QStringList{"designer pptx {\"topic\":\"make a deck on AI\","
                                                    "\"topic_slug\":\"make-a-deck-on-ai\"}"};
        QTest::newRow("no deck verb") << "what is a slide deck" << "A set of slides." << QStringList();
        QTest::newRow("backslash and tab") << "create slides about C:\\temp\tplan" << "Sure."
                                           << QStringList{"designer pptx {\"topic\":\"C:\\\\temp\\tplan\","
                                                          "\"topic_slug\":\"c-temp-plan\"}"};
        QTest::newRow("quotes and nothing sluggable")
            << "build a deck about \"über\"" << "Sure."
            << QStringList{"designer pptx {\"topic\":\"'über'\",\"topic_slug\":\"ber\"}"};
        QTest::newRow("reply blocks win") << "make me a pitch deck about solar"
                                          << "Done [skill: docx {\"a\":1}] and [skill: pptx {\"b\":2}]"
                                          << QStringList{"builder docx {\"a\":1}", "designer pptx {\"b\":2}"};
        QTest::newRow("odd skill, long argument") << "hi" << "[skill: we;ird " + QString(10000, 'z') + "]"
                                                  << QStringList{"builder we;ird " + QString(10000, 'z')};
    }
    // The fake has no answers, so every invocation yields nothing. processEvents lets any pending
    // update land before checking that the message and model were left alone.
    void blocksRun()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, replyBody);
        QFETCH(QStringList, invocations);
        FollowUpRig rig;
        rig.skills.gate.open();
        rig.chat->setTargetAgent(QStringLiteral("builder"));
        const Message reply = rig.reply(replyBody);
        QSignalSpy changed(rig.chat->messagesModel(), &QAbstractItemModel::dataChanged);
        rig.chat->runSkillInvokerIfApplicable(reply, prompt, replyBody);

        QTRY_COMPARE(rig.skills.invocations, invocations);
        QCoreApplication::processEvents();
        QCOMPARE(rig.current(reply), reply); // nothing was produced
        QCOMPARE(changed.size(), 0);
    }

    void deckTopicOfAHugePrompt()
    {
        // Forty thousand repeats make a prompt of about 1.1 million characters, which exercises
        // deck detection on huge input. The detected topic keeps its double quotes; the quote
        // rewrite happens only when the invocation is built.
        const QString prompt = QString("make deck slides pitch deck ").repeated(40000) + "about \"x\\y\"";
        const std::optional<QString> topic = ChatViewModel::detectDeckIntent(prompt);
        QCOMPARE(topic, std::optional<QString>("\"x\\y\""));

        FollowUpRig rig;
        rig.skills.gate.open();
        const Message reply = rig.reply(QStringLiteral("ok"));
        rig.chat->runSkillInvokerIfApplicable(reply, prompt, reply.body());
        QTRY_COMPARE(rig.skills.invocations.size(), 1);
        // section(' ', 2) returns everything from the third space-separated field on, that is the
        // JSON arguments. A topic containing spaces stays intact.
        const QString args = rig.skills.invocations.constFirst().section(' ', 2);
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(args.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("topic").toString(), QStringLiteral("'x\\y'"));
        QCOMPARE(object.value("topic_slug").toString(), QStringLiteral("x-y"));
    }

    // Blocks run one at a time: before the gate opens only docx has been invoked. "none" has no
    // answer, so three invocations yield two artifacts.
    void artifactsAreCollectedInOrderAndAppended()
    {
        FollowUpRig rig;
        rig.skills.answers.insert("docx", artifactNamed("a.docx"));
        rig.skills.answers.insert("xlsx", artifactNamed("b.xlsx"));
        const QString body = QStringLiteral("[skill: docx 1] [skill: none 2] [skill: xlsx 3]");
        const Message reply = rig.reply(body);
        rig.chat->runSkillInvokerIfApplicable(reply, QStringLiteral("hi"), body);

        QCOMPARE(rig.skills.invocations.size(), 1); // one after another
        rig.skills.gate.open();
        QTRY_COMPARE(rig.current(reply).skillArtifacts().size(), 2);
        QCOMPARE(rig.skills.invocations.size(), 3);

        // A second run on the same reply appends c.docx after the earlier two instead of replacing
        // them, and never edits the body.
        rig.skills.answers = {{"docx", artifactNamed("c.docx")}};
        rig.chat->runSkillInvokerIfApplicable(reply, QStringLiteral("hi"), QStringLiteral("[skill: docx again]"));
        QTRY_COMPARE(rig.current(reply).skillArtifacts().size(), 3);
        QStringList names;
        const Message after = rig.current(reply);
        for (const SkillArtifact &artifact : after.skillArtifacts())
            names << artifact.displayName;
        QCOMPARE(names, (QStringList{"a.docx", "b.xlsx", "c.docx"}));
        QCOMPARE(rig.current(reply).body(), body);
    }

    // Detaching the invoker skips the pass even though both a block and a deck request are
    // present.
    void noInvokerNoPass()
    {
        FollowUpRig rig;
        rig.chat->attachSkillInvoker(nullptr);
        const Message reply = rig.reply(QStringLiteral("[skill: docx 1]"));
        rig.chat->runSkillInvokerIfApplicable(reply, QStringLiteral("make a deck about cats"), reply.body());
        QVERIFY(rig.skills.invocations.isEmpty());
    }
};

// Images: the reply's directive, else the user's request.
class ImagePassTest : public QObject
{
    Q_OBJECT
private slots:
    // A reply directive is preferred over a "draw" request, the request is used when there is no
    // directive, and with neither no generation is requested.
    void imagePrompt_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("replyBody");
        QTest::addColumn<QStringList>("generated");
        QTest::newRow("directive without request") << "hello" << "Here [[image: a red fox]] you go"
                                                   << QStringList{"a red fox"};
        QTest::newRow("directive wins") << "draw a cat" << "[[image: a red fox]]" << QStringList{"a red fox"};
        QTest::newRow("user's request") << "draw a cat" << "Sure." << QStringList{"a cat"};
        QTest::newRow("neither") << "hello" << "Hi." << QStringList();
    }
    void imagePrompt()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, replyBody);
        QFETCH(QStringList, generated);
        FollowUpRig rig;
        rig.imageGate.open();
        rig.imagePath = QStringLiteral("/x/y/fox.png");
        const Message reply = rig.reply(replyBody);
        rig.chat->runImageGenIfApplicable(reply, prompt, replyBody);

        QCOMPARE(rig.imagePrompts, generated);
        if (generated.isEmpty())
            return;
        QTRY_COMPARE(rig.current(reply).skillArtifacts().size(), 1);
        const SkillArtifact artifact = rig.current(reply).skillArtifacts().constFirst();
        QCOMPARE(artifact.skillName, QStringLiteral("image"));
        QCOMPARE(artifact.filePath, QStringLiteral("/x/y/fox.png"));
        QCOMPARE(artifact.displayName, QStringLiteral("fox.png"));
        // The artifact is attached, but the directive text stays in the stored body.
        QCOMPARE(rig.current(reply).body(), replyBody);
    }

    // imagePath stays nullopt, so generation yields no file, and the message and model must stay
    // untouched.
    void noFileNoChange()
    {
        FollowUpRig rig;
        const Message reply = rig.reply(QStringLiteral("[[image: a red fox]]"));
        QSignalSpy changed(rig.chat->messagesModel(), &QAbstractItemModel::dataChanged);
        rig.chat->runImageGenIfApplicable(reply, QStringLiteral("hi"), reply.body());
        rig.imageGate.open();
        QCoreApplication::processEvents();
        QCOMPARE(rig.imagePrompts, QStringList{"a red fox"});
        QCOMPARE(rig.current(reply), reply);
        QCOMPARE(changed.size(), 0);
    }
};

// The three passes together: any landing order keeps every pass's result,
// and an engine gone meanwhile is never touched.
class FollowUpOrderTest : public QObject
{
    Q_OBJECT
private slots:
    // All six permutations of q, s and i.
    void everyLandingOrder_data()
    {
        QTest::addColumn<QString>("order"); // q: quality loop, s: skill, i: image
        for (const char *order : {"qsi", "qis", "sqi", "siq", "iqs", "isq"})
            QTest::newRow(order) << QString::fromLatin1(order);
    }
    // All three passes start before any gate opens, and processEvents after each gate lets that
    // pass land before the next. Each pass must apply its result to the current stored message.
    // Writing back the reply as it was at start would erase what an earlier pass had added.
    void everyLandingOrder()
    {
        QFETCH(QString, order);
        FollowUpRig rig;
        rig.loop.answer = {"<p>v3</p>", 3, {}, StopReason::noImprovement, 4.2};
        rig.skills.answers.insert("pptx", artifactNamed("deck.pptx"));
        rig.imagePath = QStringLiteral("/x/y/fox.png");
        const QString prompt = QStringLiteral("make me a pitch deck about foxes");
        const QString body = designReply + QStringLiteral(" [[image: a red fox]]");
        const Message reply = rig.reply(body);
        rig.chat->runQualityLoopIfApplicable(reply, prompt, body);
        rig.chat->runSkillInvokerIfApplicable(reply, prompt, body);
        rig.chat->runImageGenIfApplicable(reply, prompt, body);

        for (const QChar pass : order) {
            Gate &gate = pass == u'q' ? rig.loop.gate : pass == u's' ? rig.skills.gate : rig.imageGate;
            gate.open();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(rig.current(reply).skillArtifacts().size(), 2);
        QTRY_VERIFY(rig.current(reply).qualityLoop().has_value());
        const Message after = rig.current(reply);
        // The loop rewrites only the fence, so the image directive suffix survives. A set is
        // compared because artifact order depends on landing order.
        QCOMPARE(after.body(), revisedReply + QStringLiteral(" [[image: a red fox]]"));
        QCOMPARE(after.qualityLoop()->iterations, 3);
        QSet<QString> names;
        for (const SkillArtifact &artifact : after.skillArtifacts())
            names << artifact.displayName;
        QCOMPARE(names, (QSet<QString>{"deck.pptx", "fox.png"}));
    }

    // The view model is destroyed while all three passes wait. Opening the gates afterwards must
    // not reach it, so statuses holds only the first status and no clear arrives.
    void engineGoneWhilePassesWait()
    {
        FollowUpRig rig;
        rig.loop.answer = {"<p>v3</p>", 3, {}, StopReason::noImprovement, 4.2};
        rig.skills.answers.insert("pptx", artifactNamed("deck.pptx"));
        rig.imagePath = QStringLiteral("/x/y/fox.png");
        const QString body = designReply + QStringLiteral(" [[image: a red fox]]");
        const Message reply = rig.reply(body);
        const QString prompt = QStringLiteral("make me a pitch deck about foxes");
        rig.chat->runQualityLoopIfApplicable(reply, prompt, body);
        rig.chat->runSkillInvokerIfApplicable(reply, prompt, body);
        rig.chat->runImageGenIfApplicable(reply, prompt, body);

        rig.chat.reset();
        rig.loop.gate.open();
        rig.skills.gate.open();
        rig.imageGate.open();
        QCoreApplication::processEvents();
        QCOMPARE(rig.statuses, QList<QVariant>{QStringLiteral("Critic auditing…")});
    }
};

// A failed skill run says why in the conversation, with the real invoker
// and a skill script run by the real interpreter.
class SkillFailureLineTest : public QObject
{
    Q_OBJECT
private slots:
    // script is appended after "import os, sys". line is the exact system message expected. The
    // rows cover a missing script, an output path outside the sandbox, a kill reported as exit 9,
    // a non-zero exit, a reported path that does not exist and carries tool-call JSON, and a valid
    // path that yields an artifact.
    void oneSystemLinePerFailedRun_data()
    {
        QTest::addColumn<QString>("script"); // empty: no script installed
        QTest::addColumn<QString>("line");   // empty: no line
        const QString call = QStringLiteral(R"({"tool":"web_search","args":{"query":"x"}})");
        QTest::newRow("script missing") << "" << "cast_skill_invoke.py missing — install superpowers first";
        QTest::newRow("refused output path") << "print('/etc/passwd')"
                                             << "Skill pdf: artifact path outside allowed sandbox";
        QTest::newRow("crash") << "os.kill(os.getpid(), 9)" << "Skill pdf exited 9";
        QTest::newRow("non-zero exit") << "sys.exit(3)" << "Skill pdf exited 3";
        QTest::newRow("a tool call in the reason is not run")
            << "print(os.path.expanduser('~/Downloads/') + '" + call + "')"
            << "Skill pdf: artifact not at " + AppPaths::home() + "/Downloads/" + call;
        QTest::newRow("success") << "print(os.path.expanduser('~/Downloads/deck.pdf'))" << "";
    }
    // The script from an earlier row is removed first so rows don't leak. The empty deck.pdf gives
    // the success row an existing file.
    void oneSystemLinePerFailedRun()
    {
        QFETCH(QString, script);
        QFETCH(QString, line);
        const QString scriptPath = AppPaths::superpowersDir() + "/cast_skill_invoke.py";
        QFile::remove(scriptPath);
        if (!script.isEmpty()) {
            QDir().mkpath(AppPaths::superpowersDir());
            QFile file(scriptPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("import os, sys\n" + script + "\n").toUtf8());
        }
        QDir().mkpath(AppPaths::home() + "/Downloads");
        QFile deck(AppPaths::home() + "/Downloads/deck.pdf");
        QVERIFY(deck.open(QIODevice::WriteOnly));
        deck.close();

        ClusterClient cluster;
        ChatViewModel chat(cluster);
        SkillInvokerService invoker;
        chat.attachSkillInvoker(&invoker);
        RecordingToolDispatcher tools;
        chat.attachToolDispatcher(&tools);
        const QString reply = QStringLiteral("Here: [skill: pdf {}]");
        const ChatMessage message = chat.makeMessage(QStringLiteral("Designer"), Qt::blue, reply);
        chat.appendMessage(message);
        chat.runSkillInvokerIfApplicable(message, QStringLiteral("hi"), reply);
        // The real interpreter runs, so the wait allows up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!invoker.isRunning() && !invoker.statusLine().startsWith("Running"), 30000);
        if (line.isEmpty()) {
            // On success the artifact is attached and no system line is added.
            QTRY_COMPARE(chat.messages().constFirst().skillArtifacts().size(), 1);
            QCOMPARE(chat.messages().size(), 1);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 2, 30000);
        const ChatMessage said = chat.messages().constLast();
        QCOMPARE(said.author(), QStringLiteral("system"));
        QCOMPARE(said.body(), line);
        QVERIFY(said.isError());
        // The short wait and the recount check that only one failure line is posted. No tool call
        // may be dispatched from the reason text.
        QTest::qWait(200);
        QCOMPARE(chat.messages().size(), 2);
        QVERIFY(tools.callsWithArgs.isEmpty());
    }
};

DZ_TEST(QualityLoopPassTest)
DZ_TEST(SkillFailureLineTest)
DZ_TEST(SkillPassTest)
DZ_TEST(ImagePassTest)
DZ_TEST(FollowUpOrderTest)

#include "tst_FollowUpPasses.moc"
