/*
 * Pins the bundled lightweight service's replies. A prompt is normalised by PromptNormalizer,
 * matched against ordered rules, and the first match picks one of eight fixed help texts, each
 * returned with the prefix "[lightweight mode] ". Some data rows hit two rules at once to fix
 * their order; others feed odd input such as megabyte strings, lone surrogates, NULs and bare
 * combining marks, and still expect one of the eight texts. The remaining tests check that the
 * system text is ignored, that stream() yields the respond() text exactly once, that the state
 * stays ready with no signals, and that pending requests outlive the service.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Lanes/BundledLLMService.h"
#include "Lanes/PromptNormalizer.h"

#include <QTest>

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

namespace {

// The eight help texts as the user reads them, straight apostrophes and em dashes.
const QString emptyReply = "I'm here. What would you like to design?";
const QString greetingReply = "Hey. What are we making?";
const QString companionReply =
    "I'm Companion. Designer's equal here — she makes things, I help you figure out what you want. "
    "Tap Designer in the left rail when you're ready to ship.";
const QString designerReply =
    "Designer's the all-knowing partner — she plans, designs, builds, researches, deploys, composes "
    "documents. Trained on Zode1, runs locally. Tap her on the left and ask for what you want.";
const QString setupReply =
    "Click Setup in the top-right gear icon. You can pick LLM lanes there — Bundled (always works), "
    "Ollama Cloud (free), your local Ollama, or paste a Claude / OpenAI key for frontier-grade quality on "
    "hard steps.";
const QString planeReply =
    "The right pane is the design plane — that's where rendered HTML appears. The viewport picker in its "
    "toolbar lets you preview at Desktop / Tablet / Mobile widths.";
const QString ollamaReply =
    "If you have Ollama running on localhost:11434, it shows up automatically in the LLM picker under "
    "LOCAL. No config needed — I just probe it on launch.";
// Chosen when no rule matches.
const QString fallbackReply =
    "I can help you find features and answer questions about the app, but I can't generate designs in this "
    "mode. Open Setup (at the foot of the agent rail) and connect a lane — Ollama Cloud signin is free and takes "
    "about 30 seconds. Designer, Reviewer, and Builder will use whichever lane you pick for the real design "
    "work. In the meantime — what can I help you find?";


// Blocks on respond() with QCoro::waitFor; system defaults to absent.
QString respondNow(BundledLLMService &service, const QString &prompt, std::optional<QString> system = std::nullopt)
{
    return QCoro::waitFor(service.respond(prompt, system));
}

// Drains an async generator into a list by running a coroutine lambda to completion. The generator
// is taken by value and moved into the coroutine, so it stays alive for the whole drain.
QStringList collect(QCoro::AsyncGenerator<QString> generator)
{
    return QCoro::waitFor([](QCoro::AsyncGenerator<QString> stream) -> QCoro::Task<QStringList> {
        QStringList elements;
        QCORO_FOREACH(const QString &element, stream) { elements << element; }
        co_return elements;
    }(std::move(generator)));
}

} // namespace

class BundledLLMServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void choosesTheFirstMatchingRule_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("reply");
        QTest::newRow("empty") << "" << emptyReply;
        QTest::newRow("blank") << " \n " << emptyReply;
        // Matching is by substring, not by whole word: the test expects "think about it" to get
        // the greeting.
        QTest::newRow("greeting inside a word") << "think about it" << greetingReply;
        QTest::newRow("what are you") << "what are you" << companionReply;
        QTest::newRow("what are you?") << "what are you?" << companionReply;
        // The prompt fits both the companion rule and the greeting rule; the greeting wins, so its
        // rule comes earlier.
        QTest::newRow("greeting before companion") << "what are you thinking" << greetingReply;
        // Curly quotes are folded to straight ones before matching, so the companion question
        // still matches.
        QTest::newRow("curly quotes") << "\u201Cwho are you\u201D" << companionReply;
        QTest::newRow("designer") << "tell me about the designer" << designerReply;
        // "connect to Ollama" gets the setup text, so the setup rule is checked ahead of the
        // Ollama rule.
        QTest::newRow("setup before ollama") << "connect to Ollama" << setupReply;
        // Accents are stripped and case is folded, so "café SETUP" matches as "cafe setup".
        QTest::newRow("accent before capitals") << "caf\u00E9 SETUP" << setupReply;
        // Full-width letters fold to ASCII, so this prompt spells "setup" once normalised.
        QTest::newRow("full-width") << "\uFF33\uFF25\uFF34\uFF35\uFF30" << setupReply;
        QTest::newRow("api key") << "where does my API key go" << setupReply;
        QTest::newRow("preview") << "show the preview" << planeReply;
        QTest::newRow("design plane") << "the Design Plane is blank" << planeReply;
        QTest::newRow("local model") << "my local model" << ollamaReply;
        QTest::newRow("nothing") << "draw a cat" << fallbackReply;
    }

    void choosesTheFirstMatchingRule()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, reply);
        BundledLLMService service;
        QCOMPARE(respondNow(service, prompt), "[lightweight mode] " + reply);
    }

    void ignoresTheSystemText()
    {
        BundledLLMService service;
        // For each prompt, the reply with no system text is the reference, and all three system
        // values must reproduce it.
        for (const QString prompt : {"", "hello", "draw a cat", "open setup"}) {
            const QString bare = respondNow(service, prompt);
            for (const std::optional<QString> &system :
                 {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("hello designer setup")})
                QCOMPARE(respondNow(service, prompt, system), bare);
        }
    }

    void normalisesInOrder_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("normalized");
        // Accented letters decompose and lose their marks, then everything is lowercased.
        QTest::newRow("accents") << "Cr\u00E8me Br\u00FBL\u00C9E" << "creme brulee";
        QTest::newRow("decomposed accent") << "Cafe\u0301" << "cafe";
        // Full-width forms fold to ASCII, and the ideographic spaces at both ends are trimmed
        // away.
        QTest::newRow("full-width and ideographic space") << "\u3000\uFF21\uFF42\uFF01\uFF5E\u3000" << "ab!~";
        QTest::newRow("curly quotes") << "\u2018It\u2019s\u2019 \u201Cok\u201D" << "'it's' \"ok\"";
        // Trimming comes after the folding steps and removes mixed leading and trailing
        // whitespace, including ideographic spaces.
        QTest::newRow("trim after folding") << " \n\t\u3000Hi\u3000\n" << "hi";
        // A letter with no decomposition keeps its shape and is only lowercased: Ø becomes ø.
        QTest::newRow("letters without decomposition stay") << "\u00D8resund" << "\u00F8resund";
    }

    void normalisesInOrder()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, normalized);
        QCOMPARE(PromptNormalizer::normalized(prompt), normalized);
    }

    void oddPromptsStillGetOneOfTheEightReplies_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("reply");
        // 1 << 20 gives 1,048,576 'x' characters, which match no rule.
        QTest::newRow("1 MB") << QString(1 << 20, u'x') << fallbackReply;
        // A keyword at the very end of a megabyte prompt is still found.
        QTest::newRow("1 MB ending in a keyword") << QString(1 << 20, u'x') + "preview" << planeReply;
        // Lone surrogates on either side do not stop " setup " from matching.
        QTest::newRow("unpaired surrogates") << QChar(0xD800) + QStringLiteral(" setup ") + QChar(0xDC00) << setupReply;
        QTest::newRow("NUL characters") << QString::fromUtf16(u"a\0b\0c", 5) << fallbackReply;
        // The right-to-left override changes only display, so the reversed letters are not read as
        // "preview".
        QTest::newRow("right-to-left") << "\u202Eweiverp\u202C \u05E9\u05DC\u05D5\u05DD" << fallbackReply;
        QTest::newRow("emoji") << "\U0001F3A8\U0001F44B\U0001F3FD" << fallbackReply;
        // Stripping the combining marks leaves nothing, so the prompt counts as empty.
        QTest::newRow("only combining marks") << "\u0301\u0302\u20DD" << emptyReply;
    }

    void oddPromptsStillGetOneOfTheEightReplies()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, reply);
        BundledLLMService service;
        QCOMPARE(respondNow(service, prompt), "[lightweight mode] " + reply);
    }

    void streamYieldsTheReplyOnceAndEnds()
    {
        BundledLLMService service;
        // Even with a system text, the stream's single element equals respond()'s full reply.
        for (const QString prompt : {"", "connect to Ollama", "draw a cat"})
            QCOMPARE(collect(service.stream(prompt, QStringLiteral("system"))), QStringList{respondNow(service, prompt)});
    }

    void staysReadyWithNoErrorWhateverIsAsked()
    {
        BundledLLMService service;
        SignalRecorder recorder(&service);
        QVERIFY(BundledLLMService::isAvailable());
        // Loading, two overlapping requests and the reads that follow must not move the state, set
        // an error or emit any signal.
        QCoro::waitFor(service.ensureLoaded());
        auto first = service.respond(QStringLiteral("hello"));
        auto second = service.respond(QStringLiteral("preview"));
        // The second request is awaited first; each request still gets the reply for its own
        // prompt.
        QCOMPARE(QCoro::waitFor(second), "[lightweight mode] " + planeReply);
        QCOMPARE(QCoro::waitFor(first), "[lightweight mode] " + greetingReply);
        QCOMPARE(service.state(), BundledLLMService::LoadState::ready());
        QCOMPARE(service.lastError(), std::nullopt);
        QVERIFY(recorder.names().isEmpty());
    }

    void aRequestOutlivingTheServiceStillAnswers()
    {
        // A reply and a stream are started, and then the service is deleted before either is
        // awaited.
        auto *service = new BundledLLMService;
        auto reply = service->respond(QStringLiteral("hey"));
        auto stream = service->stream(QStringLiteral("hey"));
        delete service;
        QCOMPARE(QCoro::waitFor(reply), "[lightweight mode] " + greetingReply);
        QCOMPARE(collect(std::move(stream)), QStringList{"[lightweight mode] " + greetingReply});
    }

    // LoadState equality compares both the case and its payload: loading(0.5) differs from
    // loading(0.25), and failed("disk") from failed("net").
    void loadStatesCompareByCaseAndPayload()
    {
        using State = BundledLLMService::LoadState;
        QCOMPARE(State::loading(0.5), State::loading(0.5));
        QVERIFY(!(State::loading(0.5) == State::loading(0.25)));
        QVERIFY(!(State::failed("disk") == State::failed("net")));
        QVERIFY(!(State::ready() == State::notLoaded()));
    }
};

DZ_TEST(BundledLLMServiceTest)
#include "tst_BundledLLMService.moc"
