/*
 * Tests the designer-artifact rules. These decide whether a designer prompt must yield an HTML
 * artifact, wrap a fallback page into replies that lack one, build that page's title, brief and
 * notes with escaping and length cuts, place block snippets into a document, and splice new HTML
 * into a reply. The word tables and page come from the resource bundle, so the first class
 * compares the shipped copies with the source tree and a golden page. The second class points the
 * bundle at an empty directory to show each rule backing off. The third drives the same rules
 * through ChatViewModel, whose target agent, mode, voice loop and latest design fill the intent
 * context.
 */
#include "support/ChatPartnerFakes.h"
#include "support/TestMain.h"

#include "Chat/ChatTestTypes.h"

#include "Chat/ChatViewModel.h"
#include "Chat/DesignerArtifacts.h"
#include "Chat/HTMLCodeExtractor.h"
#include "Chat/MessageContentSplitter.h"
#include "Core/DazerorConversationStore.h"
#include "Platform/Graphemes.h"
#include "Platform/ResourceBundle.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace DesignerArtifacts;

namespace {

const QString coffeePrompt = QStringLiteral("Can you design a dashboard for my coffee shop?");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, which the isEmpty checks that follow turn into a
    // failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString between(const QString &text, const QString &open, const QString &close)
{
    // Returns the text between the first open and the next close after it, or empty when open is
    // absent.
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype contentStart = start + open.size();
    return text.mid(contentStart, text.indexOf(close, contentStart) - contentStart);
}

IntentContext designerContext(bool hasArtifact = false)
{
    // Only the target and artifact flag are set; the other fields keep IntentContext's own
    // defaults.
    IntentContext context;
    context.targetAgent = QStringLiteral("designer");
    context.hasLatestArtifact = hasArtifact;
    return context;
}

} // namespace

// The rules, the substitute page and the text edits, read from the shipped bundle.
class DesignerArtifactsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here skips the whole class, since every test below reads the bundle.
        QVERIFY2(!ResourceBundle::root().isEmpty(), "set RODOZIZUVEZIR_RESOURCES");
        QVERIFY2(bundleTexts().error.isEmpty(), qPrintable(bundleTexts().error));
    }

    void shippedTextsAreTheCheckedOnes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("tables") << "DesignerArtifacts/designer-artifacts.json";
        QTest::newRow("page") << "DesignerArtifacts/fallback-page.html";
    }
    void shippedTextsAreTheCheckedOnes()
    {
        QFETCH(QString, file);
        const QByteArray shipped = fileBytes(ResourceBundle::path(file));
        QVERIFY(!shipped.isEmpty());
        // A byte-for-byte match means the tables and page checked below are exactly what ships.
        QCOMPARE(shipped, fileBytes(QStringLiteral(DZ_TEST_SOURCE_DIR "/../../RodozizUvezir/Resources/") + file));
    }

    void wordTables()
    {
        const BundleTexts &texts = bundleTexts();
        QCOMPARE(texts.directRequests, QStringList({"design me", "make me", "create me", "build me", "generate me",
                                                    "prototype", "mock up", "wireframe", "render"}));
        QCOMPARE(texts.questionOpeners, QStringList({"why ", "what ", "how ", "explain", "tell me"}));
        QCOMPARE(texts.makeVerbs, QStringList({"design", "create", "make", "build", "generate", "prototype", "mock",
                                               "wireframe", "redesign", "revise", "iterate", "improve", "polish",
                                               "layout", "visualize"}));
        QCOMPARE(texts.uiNouns, QStringList({"ui", "ux", "screen", "interface", "page", "app", "dashboard", "panel",
                                             "canvas", "workflow", "component", "card", "form", "landing", "hero",
                                             "site", "website", "comfy", "figma", "mockup", "prototype", "design"}));
        QCOMPARE(texts.refineVerbs, QStringList({"improve", "iterate", "revise", "polish", "fix", "update", "make it"}));
        QCOMPARE(texts.titleStopWords, QStringList({"can", "you", "please", "make", "create", "build", "design", "for",
                                                    "the", "and", "with", "that", "this", "real"}));
    }

    void designIntent_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("designMode");
        QTest::addColumn<bool>("voiceActive");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("hasArtifact");
        QTest::addColumn<bool>("expected");
        const QString landing = QStringLiteral("design me a landing page");
        // The target must be "designer" exactly, so a capitalised name fails, and plan mode,
        // active voice or continuous mode each block the rule.
        QTest::newRow("other agent") << "companion" << true << false << false << landing << false << false;
        QTest::newRow("target differs in case") << "Designer" << true << false << false << landing << false << false;
        QTest::newRow("plan mode") << "designer" << false << false << false << landing << false << false;
        QTest::newRow("voice active") << "designer" << true << true << false << landing << false << false;
        QTest::newRow("continuous mode") << "designer" << true << false << true << landing << false << false;
        // A prompt of only whitespace never forces a page, even when a design exists.
        QTest::newRow("blank prompt") << "designer" << true << false << false << " \n\t " << true << false;
        QTest::newRow("question") << "designer" << true << false << false << "why is the header blue" << false << false;
        // A question opener normally blocks the rule, but a direct-request phrase overrides it.
        QTest::newRow("question with direct request")
            << "designer" << true << false << false << "how do I design me a landing page" << false << true;
        // A question blocks a refine verb even when a design exists.
        QTest::newRow("question refining an artifact")
            << "designer" << true << false << false << "why not improve the layout" << true << false;
        // Nouns match inside words: "ui" within "build", with the make verb "build", is enough.
        QTest::newRow("ui inside build") << "designer" << true << false << false << "build a quick thing" << false << true;
        // A refine verb alone needs a design already in the conversation.
        QTest::newRow("refine without artifact") << "designer" << true << false << false << "fix the spacing" << false
                                                 << false;
        QTest::newRow("refine with artifact") << "designer" << true << false << false << "fix the spacing" << true << true;
        QTest::newRow("verb and noun") << "designer" << true << false << false << coffeePrompt << false << true;
        QTest::newRow("trimmed and lowered first")
            << "designer" << true << false << false << "\n  WHY Mock Up a hero" << false << true;
        QTest::newRow("verb without noun") << "designer" << true << false << false << "generate a poem" << false << false;
    }
    void designIntent()
    {
        QFETCH(QString, target);
        QFETCH(bool, designMode);
        QFETCH(bool, voiceActive);
        QFETCH(bool, continuous);
        QFETCH(QString, prompt);
        QFETCH(bool, hasArtifact);
        QFETCH(bool, expected);
        // Aggregate order: target, design mode, voice active, continuous, has artifact.
        const IntentContext context{target, designMode, voiceActive, continuous, hasArtifact};
        QCOMPARE(shouldForceDesignerArtifact(prompt, context), expected);
    }

    void enforcementLeavesRepliesThatNeedNothing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("prompt");
        // Here fence is three backticks. A closed svg block already counts as an artifact.
        QTest::newRow("svg artifact") << "Here:\n" + fence + "svg\n<svg/>\n" + fence << coffeePrompt;
        // Even an empty closed html block counts, so the reply is left as it is.
        QTest::newRow("empty html artifact") << fence + "html\n" + fence << coffeePrompt;
        QTest::newRow("prompt not a design request") << "" << "why is the header blue";
    }
    void enforcementLeavesRepliesThatNeedNothing()
    {
        QFETCH(QString, reply);
        QFETCH(QString, prompt);
        QCOMPARE(enforceDesignerArtifactIfNeeded(reply, prompt, designerContext()), reply);
    }

    void enforcementAddsThePage_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("notes");
        QTest::newRow("empty reply") << " \n " << "I made a concrete first pass on the canvas."
                                     << "A usable first screen with navigation, sample states, clear actions, and "
                                        "production-minded spacing.";
        QTest::newRow("plain reply") << "  Here is my idea.\n" << "Here is my idea." << "Here is my idea.";
        QTest::newRow("unclosed fence is no artifact and leaves the lead")
            << "Try " + fence + "html <p>" << "Try" << "Try &#96;&#96;&#96;html &lt;p&gt;";
        QTest::newRow("only an unclosed fence") << fence + "svg" << "I made a concrete first pass on the canvas."
                                                << "&#96;&#96;&#96;svg";
        QTest::newRow("closed plain block stays in the lead") << "See " + fence + "js\nx\n" + fence
                                                              << "See " + fence + "js\nx\n" + fence
                                                              << "See &#96;&#96;&#96;js\nx\n&#96;&#96;&#96;";
        QTest::newRow("notes cut after 180 characters, then escaped")
            << QString(179, QLatin1Char('a')) + "&b" << QString(179, QLatin1Char('a')) + "&b"
            << QString(179, QLatin1Char('a')) + "&amp;";
    }
    void enforcementAddsThePage()
    {
        QFETCH(QString, reply);
        QFETCH(QString, lead);
        QFETCH(QString, notes);
        const QString enforced = enforceDesignerArtifactIfNeeded(reply, coffeePrompt, designerContext());
        const QString page = fallbackDesignerHTML(coffeePrompt, reply.trimmed());
        // The page is built from the trimmed reply and appended after a blank line as one html
        // fence.
        QCOMPARE(enforced, lead + "\n\n" + fence + "html\n" + page + "\n" + fence);
        QCOMPARE(HTMLCodeExtractor::firstHTMLBlock(enforced), std::optional<QString>(page));
        // The page is one whole block: none of it leaks into the prose.
        QCOMPARE(MessageContentSplitter::split(enforced).artifactCount, MessageContentSplitter::split(lead).artifactCount + 1);
        QVERIFY(!MessageContentSplitter::split(enforced).prose.contains("<!doctype"));
        // The notes sit in the first paragraph after the title heading, and the title drops stop
        // words and keeps four words.
        QCOMPARE(between(page, "<h1>" + QStringLiteral("A Dashboard My Coffee") + "</h1>\n        <p>", "</p>"), notes);
    }

    void escaping()
    {
        // The ampersand is escaped too, so an existing entity is escaped again. Double quotes
        // become &quot; and apostrophes &#39;.
        QCOMPARE(escapeHTML("&lt; <a href=\"x\">Tom's</a>"),
                 QStringLiteral("&amp;lt; &lt;a href=&quot;x&quot;&gt;Tom&#39;s&lt;/a&gt;"));
        const QString page = fallbackDesignerHTML("<b>Tom's</b> & co", {});
        // The title is made of words: tags and punctuation split the prompt into b, Tom, s, b, co,
        // and only the first four are kept, each with a capital first letter.
        QCOMPARE(between(page, "<title>", "</title>"), QStringLiteral("B Tom S B"));
        QCOMPARE(between(page, "<h1>", "</h1>"), QStringLiteral("B Tom S B"));
        QCOMPARE(between(page, "Brief: ", "</p>"), QStringLiteral("&lt;b&gt;Tom&#39;s&lt;/b&gt; &amp; co"));
        QVERIFY(!page.contains("<b>"));
        // Backticks would close the page's fence early.
        const QString fenced = fallbackDesignerHTML("a " + fence + "html b", fence);
        QCOMPARE(between(fenced, "Brief: ", "</p>"), QStringLiteral("a &#96;&#96;&#96;html b"));
        QVERIFY(!fenced.contains(fence));
    }

    void placeholdersInTheInputStayText()
    {
        const QString page = fallbackDesignerHTML("{{notes}} {{title}}", "{{brief}}");
        // Substitution is a single pass: placeholder text arriving in the input is not replaced
        // again.
        QCOMPARE(between(page, "Brief: ", "</p>"), QStringLiteral("{{notes}} {{title}}"));
        QCOMPARE(between(page, "</h1>\n        <p>", "</p>"), QStringLiteral("{{brief}}"));
    }

    void briefIsCutTitleUsesTheWholePrompt()
    {
        QString prompt;
        for (int i = 0; i < 55; ++i)
            prompt += QStringLiteral("the ");
        // 55 × "the " is 220 characters, so the brief cut keeps only stop words while the title
        // still finds the "x" at character 221.
        prompt += QStringLiteral("x"); // the one word that is no stop word is character 221
        QCOMPARE(prompt.size(), 221);
        const QString page = fallbackDesignerHTML(prompt, {});
        QCOMPARE(between(page, "Brief: ", "</p>"), prompt.left(220));
        QCOMPARE(between(page, "<title>", "</title>"), QStringLiteral("X"));
    }

    void briefCutsWholeCharacters()
    {
        const QString family = QStringLiteral("👨‍👩‍👧");
        const QString prompt = QString(219, QLatin1Char('a')) + family + QStringLiteral("tail");
        const QString page = fallbackDesignerHTML(prompt, {});
        // The 220-character cut lands inside the family emoji, and the whole cluster is kept
        // rather than split.
        QCOMPARE(between(page, "Brief: ", "</p>"), QString(219, QLatin1Char('a')) + family);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        QTest::newRow("stop words dropped") << coffeePrompt << "A Dashboard My Coffee";
        QTest::newRow("empty") << "" << "Designed Interface";
        QTest::newRow("only line breaks") << "\n\n\n" << "Designed Interface";
        // Punctuation alone gives an empty title, not the default used for an empty prompt.
        QTest::newRow("only punctuation") << "?!…" << "";
        // When every word is a stop word, the words are kept rather than leaving the title empty.
        QTest::newRow("all stop words") << "please make the design" << "Please Make The Design";
        QTest::newRow("line break splits words") << "a landing\npage for bikes" << "A Landing Page Bikes";
        QTest::newRow("stop words in any case") << "THE Real CAN dash" << "Dash";
        // Only the first letter is raised; the rest of each word keeps its case.
        QTest::newRow("other letters unchanged") << "iOS mockUp tool" << "IOS MockUp Tool";
        QTest::newRow("digits and non-latin letters") << "v2 صفحہ ürün" << "V2 صفحہ Ürün";
        QTest::newRow("combining mark stays with its letter") << QString::fromUtf8("cafe\u0301 menu")
                                                              << QString::fromUtf8("Cafe\u0301 Menu");
        // Emoji and lone surrogates act as word separators, not letters.
        QTest::newRow("emoji separates") << "tea🍵shop" << "Tea Shop";
        QTest::newRow("lone surrogate separates") << QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd")
                                                  << "Ab Cd";
    }
    void titles()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        QCOMPARE(designArtifactTitle(prompt), title);
    }

    void hugePromptsStayBounded()
    {
        QString huge;
        huge.reserve(1 << 20);
        // 1 << 20 is 1,048,576 characters of repeated phrases broken by lone low surrogates.
        while (huge.size() < (1 << 20))
            huge += QStringLiteral("design a page ") + QChar(0xDC00);
        // "design" is a stop word, and the cap of four words gives "A Page A Page".
        QCOMPARE(designArtifactTitle(huge), QStringLiteral("A Page A Page"));
        const QString page = fallbackDesignerHTML(huge, huge);
        // The brief and notes are cut before escaping, so even a megabyte of input adds under 4000
        // characters over the empty-input page.
        QVERIFY(page.size() < fallbackDesignerHTML({}, {}).size() + 4000);
        QVERIFY(shouldForceDesignerArtifact(huge, designerContext()));
    }

    void goldenPage()
    {
        const QString golden = QString::fromUtf8(fileBytes(QStringLiteral(DZ_TEST_SOURCE_DIR "/golden/fallback-page.html")));
        QVERIFY(!golden.isEmpty());
        // The page must match the golden copy exactly, so any template or escaping change shows up
        // here.
        QCOMPARE(fallbackDesignerHTML(coffeePrompt, {}), golden);
    }

    void pageHoldsItsParts()
    {
        const QString page = fallbackDesignerHTML(coffeePrompt, {});
        QVERIFY(page.startsWith("<!doctype html>\n<html lang=\"en\">"));
        QVERIFY(page.endsWith("</html>"));
        const QStringList required = {
            "<meta charset=\"utf-8\">", "content=\"width=device-width, initial-scale=1\"",
            "<title>A Dashboard My Coffee</title>", "<main class=\"vd-shell\">",
            "class=\"vd-sidebar\" aria-label=\"Product navigation\"", "class=\"vd-mark\" aria-hidden=\"true\"",
            "class=\"vd-nav\" aria-label=\"Primary\"", "class=\"vd-stage\" aria-label=\"Designed screen\"",
            "class=\"vd-grid\" aria-label=\"Status\"", "class=\"vd-preview\" aria-label=\"Main workflow\"",
            "<button type=\"button\">Overview</button>", "<button type=\"button\">Review</button>",
            "<button class=\"vd-action\" type=\"button\">Run workflow</button>",
            "<button class=\"vd-action\" type=\"button\">Create variant</button>",
            "<button type=\"button\">Review spacing</button>", "<button type=\"button\">Export spec</button>",
            "<strong>3 lanes</strong><span>Plan, design, and review are separated.</span>",
            "<small>03 Validate</small><p>Check hierarchy, contrast, copy, and flow.</p>",
            "minmax(220px, 0.34fr) 1fr", "min-height: 100vh", "min-height: 42vh",
            "linear-gradient(135deg, var(--color-surface-2), var(--color-surface-1))",
            "@keyframes vd-rise", "animation: vd-rise var(--motion-slow)", "@media (max-width: 760px)",
            "prefers-reduced-motion: reduce", "0.001s",
        };
        for (const QString &part : required)
            QVERIFY2(page.contains(part), qPrintable(part));
        // The page closes with a comment listing every design token it uses, placed between
        // </main> and </body>.
        const QString tokens = QStringLiteral(
            "</main>\n<!-- tokens: [color.brand-primary, color.surface-0, color.surface-1, color.surface-2, "
            "color.surface-elevated, color.text-primary, color.text-secondary, color.text-on-brand, "
            "color.border-subtle, color.border-default, spacing.0, spacing.2, spacing.3, spacing.4, spacing.5, "
            "spacing.6, spacing.7, spacing.8, spacing.9, radius.md, radius.lg, shadow.md, shadow.glow-sm, "
            "motion.slow] -->\n</body>");
        QVERIFY(page.contains(tokens));
    }

    void styleUsesOnlyTokenVariables()
    {
        const QString style = between(fallbackDesignerHTML(coffeePrompt, {}), "<style>", "</style>");
        QVERIFY(!style.isEmpty());
        static const QRegularExpression literalDesignValue(
            QStringLiteral("#[0-9a-fA-F]{3,8}\\b|rgba?\\(|hsla?\\(|oklch\\(|\\b\\d+(ms|em|rem|pt)\\b"));
        QVERIFY2(!literalDesignValue.match(style).hasMatch(), qPrintable(literalDesignValue.match(style).captured()));
        // Each token the comment lists is used, and no spacing token it leaves out.
        for (const char *used : {"--color-border-default", "--color-surface-elevated", "--color-text-on-brand",
                                    "--space-0", "--space-9", "--radius-lg", "--shadow-glow-sm", "--motion-slow"})
            QVERIFY2(style.contains(QStringLiteral("var(%1)").arg(QLatin1String(used))), used);
        QVERIFY(!style.contains("--space-1)"));
    }

    void snippetDocuments_data()
    {
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("document");
        const QString minimalStart = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n");
        // No design, or an empty one, starts a minimal document with the snippet placed in its
        // body.
        QTest::newRow("no design") << std::optional<QString>() << "<nav/>"
                                   << minimalStart + "<nav/>\n</body></html>";
        QTest::newRow("empty design") << std::optional<QString>("") << "<nav/>"
                                      << minimalStart + "<nav/>\n</body></html>";
        QTest::newRow("before the end tag") << std::optional<QString>("<body><p/></body></html>") << "<nav/>"
                                            << "<body><p/>\n<nav/>\n</body></html>";
        QTest::newRow("two end tags: once, before the last")
            << std::optional<QString>("<body><script>s='</body>'</script></body></html>") << "<nav/>"
            << "<body><script>s='</body>'</script>\n<nav/>\n</body></html>";
        QTest::newRow("capital end tag: at the very end") << std::optional<QString>("<BODY><p/></BODY></HTML>")
                                                          << "<nav/>" << "<BODY><p/></BODY></HTML>\n<nav/>";
        QTest::newRow("fragment") << std::optional<QString>("<svg/>") << "<nav/>" << "<svg/>\n<nav/>";
        QTest::newRow("empty snippet") << std::optional<QString>() << "" << minimalStart + "\n</body></html>";
    }
    void snippetDocuments()
    {
        QFETCH(std::optional<QString>, current);
        QFETCH(QString, snippet);
        QFETCH(QString, document);
        QCOMPARE(documentWithSnippet(current, snippet), document);
    }

    void snippetMessageBodies()
    {
        QCOMPARE(snippetMessageBody("Hero · Split", "<p/>"),
                 QStringLiteral("↑ Hero · Split inserted into design.\n\n") + fence + "html\n<p/>\n" + fence);
        // The title goes in unescaped, and an empty snippet still makes a closed html block, read
        // back as an empty string.
        const QString odd = snippetMessageBody("**<b>", "");
        QCOMPARE(odd, QStringLiteral("↑ **<b> inserted into design.\n\n") + fence + "html\n\n" + fence);
        QCOMPARE(HTMLCodeExtractor::firstHTMLBlock(odd), std::optional<QString>(""));
    }

    void splice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newHTML");
        QTest::addColumn<QString>("spliced");
        const QString f = fence;
        QTest::newRow("no artifact") << "just words " + f + "js\nx\n" + f << "<p/>" << "just words " + f + "js\nx\n" + f;
        // A block of another language, or an unclosed fence, leaves the text unchanged.
        QTest::newRow("unclosed") << "a " + f + "html <p>" << "<p/>" << "a " + f + "html <p>";
        QTest::newRow("prose, fence and tail stay")
            << "Before " + f + "html  <old/>  " + f + " after\n" + f + "html\n<second/>\n" + f << "<new/>"
            << "Before " + f + "html\n<new/>\n" + f + " after\n" + f + "html\n<second/>\n" + f;
        // With no html block, the svg block is the one replaced.
        QTest::newRow("svg when no html") << f + "svg\n<svg/>\n" + f << "<g/>" << f + "svg\n<g/>\n" + f;
        // An html block wins over an earlier svg block, and the language tag matches in any case.
        QTest::newRow("html before an earlier svg") << f + "svg\n<svg/>\n" + f + "\n" + f + "HTML\n<b/>\n" + f
                                                    << "<i/>" << f + "svg\n<svg/>\n" + f + "\n" + f + "HTML\n<i/>\n" + f;
        QTest::newRow("empty new html") << "x " + f + "html\n<p/>\n" + f + " y" << "" << "x " + f + "html\n\n" + f + " y";
    }
    void splice()
    {
        QFETCH(QString, text);
        QFETCH(QString, newHTML);
        QFETCH(QString, spliced);
        QCOMPARE(spliceHTMLArtifact(text, newHTML), spliced);
    }
};

DZ_TEST(DesignerArtifactsTest)

// A bundle without the texts: the rule never fires, so no reply waits for a page.
class DesignerArtifactsMissingBundleTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_empty;

private slots:
    // Pointing the bundle at an empty temporary directory makes the texts fail to load.
    // cleanupTestCase passes an empty root to go back to the default.
    void initTestCase() { ResourceBundle::setRoot(m_empty.path()); }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    void degradesQuietly()
    {
        QVERIFY(!bundleTexts().error.isEmpty());
        // With no tables, intent is always false, the reply comes back as it is, and the page is
        // empty, while the title still falls back to its default.
        QVERIFY(!shouldForceDesignerArtifact("design me a landing page", designerContext()));
        QCOMPARE(enforceDesignerArtifactIfNeeded("", "design me a landing page", designerContext()), QString());
        QCOMPARE(fallbackDesignerHTML("x", "y"), QString());
        QCOMPARE(designArtifactTitle(""), QStringLiteral("Designed Interface"));
    }

    void readsAgainWhenTheBundleMoves()
    {
        ResourceBundle::setRoot({});
        // The texts load again as soon as the root changes.
        QVERIFY(bundleTexts().error.isEmpty());
        QVERIFY(shouldForceDesignerArtifact("design me a landing page", designerContext()));
        // The empty root is restored so that any later check in this class still sees the missing
        // bundle.
        ResourceBundle::setRoot(m_empty.path());
    }
};

DZ_TEST(DesignerArtifactsMissingBundleTest)

// The same rules as the chat engine applies them to its own state.
class ChatDesignerArtifactsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<FakeVoiceModeService> m_voice;

    void say(const QString &author, const QString &body)
    {
        // Every line has the gray accent; only the author and body vary.
        m_chat->appendMessage(m_chat->makeMessage(author, ChatColors::gray(), body));
    }

private slots:
    void init()
    {
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_voice = std::make_unique<FakeVoiceModeService>();
        // A voice loop is linked by default, so each test sets its state or detaches it.
        m_chat->attachVoiceMode(m_voice.get());
    }
    void cleanup()
    {
        m_chat.reset();
        m_voice.reset();
        m_cluster.reset();
    }

    void designIntentReadsTheEngine_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("voiceState"); // -1: no voice loop linked
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("expected");
        using State = VoiceModeService::State;
        // Idle and ended voice loops count as inactive, as does no loop at all.
        QTest::newRow("designer, voice idle") << "designer" << "design" << int(State::idle) << false << true;
        QTest::newRow("voice ended") << "designer" << "design" << int(State::ended) << false << true;
        QTest::newRow("no voice loop") << "designer" << "design" << -1 << false << true;
        QTest::newRow("companion") << "companion" << "design" << int(State::idle) << false << false;
        QTest::newRow("plan mode") << "designer" << "plan" << int(State::idle) << false << false;
        QTest::newRow("voice listening") << "designer" << "design" << int(State::listening) << false << false;
        QTest::newRow("voice speaking") << "designer" << "design" << int(State::speaking) << false << false;
        // The continuous flag blocks the rule even when the voice loop is idle.
        QTest::newRow("idle, continuous mode on") << "designer" << "design" << int(State::idle) << true << false;
    }
    void designIntentReadsTheEngine()
    {
        QFETCH(QString, target);
        QFETCH(QString, mode);
        QFETCH(int, voiceState);
        QFETCH(bool, continuous);
        QFETCH(bool, expected);
        m_chat->setTargetAgent(target);
        m_chat->setProperty("mode", mode);
        if (voiceState < 0)
            m_chat->attachVoiceMode(nullptr);
        else
            m_voice->currentState = VoiceModeService::State(voiceState);
        // After the loop is detached, this flag no longer reaches the engine, which is why the
        // no-loop row expects true.
        m_voice->continuous = continuous;
        const QString prompt = QStringLiteral("design me a landing page");
        QCOMPARE(m_chat->shouldForceDesignerArtifact(prompt), expected);
        const QString reply = QStringLiteral("Sure.");
        // The reply changes exactly when the rule fires, since enforcement only appends a page.
        QCOMPARE(m_chat->enforceDesignerArtifactIfNeeded(reply, prompt) != reply, expected);
    }

    void refiningNeedsADesignInTheConversation()
    {
        const QString prompt = QStringLiteral("fix the spacing");
        QVERIFY(!m_chat->shouldForceDesignerArtifact(prompt));
        // HTML the user pastes is not the design on the canvas: only a reply's is.
        say("You", "Mine: " + fence + "html\n<p>pasted</p>\n" + fence);
        // A fenced block pasted by the user does not count as a design for a refine prompt.
        QVERIFY(!m_chat->shouldForceDesignerArtifact(prompt));
        say("designer", "Here: " + fence + "html\n<p>made</p>\n" + fence);
        say("designer", "No block here.");
        // The agent's earlier block still counts after a later reply with no block.
        QVERIFY(m_chat->shouldForceDesignerArtifact(prompt));
    }

    void aGoneVoiceLoopCountsAsIdle()
    {
        m_voice->currentState = VoiceModeService::State::listening;
        QVERIFY(!m_chat->shouldForceDesignerArtifact("design me a landing page"));
        m_voice.reset();
        // Deleting the loop while it is listening leaves the engine treating voice as inactive.
        QVERIFY(m_chat->shouldForceDesignerArtifact("design me a landing page"));
    }

    void enforcementThroughTheEngine()
    {
        const QString enforced = m_chat->enforceDesignerArtifactIfNeeded("", coffeePrompt);
        // The static wrappers on ChatViewModel give the same page, title and splice as the free
        // functions.
        QCOMPARE(enforced, "I made a concrete first pass on the canvas.\n\n" + fence + "html\n"
                               + ChatViewModel::fallbackDesignerHTML(coffeePrompt, {}) + "\n" + fence);
        QCOMPARE(ChatViewModel::designArtifactTitle(coffeePrompt), QStringLiteral("A Dashboard My Coffee"));
        QCOMPARE(ChatViewModel::spliceHTMLArtifact(enforced, "<p/>"),
                 "I made a concrete first pass on the canvas.\n\n" + fence + "html\n<p/>\n" + fence);
    }

    void insertedSnippetsBecomeTheDesignWithoutALogLine()
    {
        DazerorConversationStore store;
        m_chat->attachConversationStore(&store);
        QSignalSpy artifactChanges(m_chat.get(), &ChatViewModel::latestArtifactHTMLChanged);

        m_chat->insertBlockSnippet("<nav>A</nav>", "Navigation · Top bar");
        const QString first = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n<nav>A</nav>\n"
                              "</body></html>";
        QCOMPARE(m_chat->messages().size(), 1);
        const ChatViewModel::Message &posted = m_chat->messages().last();
        // Snippet posts come from "Design Plane" with the cyan accent, and that author counts as
        // holding the design.
        QCOMPARE(posted.author(), QStringLiteral("Design Plane"));
        QCOMPARE(posted.accent(), ChatColors::cyan());
        QCOMPARE(posted.body(), "↑ Navigation · Top bar inserted into design.\n\n" + fence + "html\n" + first + "\n" + fence);
        QCOMPARE(posted.prose(), QStringLiteral("↑ Navigation · Top bar inserted into design."));
        QCOMPARE(posted.artifactCount(), 1);
        QVERIFY(!posted.isError() && !posted.qualityLoop() && posted.skillArtifacts().isEmpty());
        QCOMPARE(m_chat->latestArtifactHTML(), first);
        QCOMPARE(artifactChanges.count(), 1);

        // The next block lands in that design, once, before its end tag.
        m_chat->insertBlockSnippet("<footer/>", "Block");
        // The second snippet is built as newline, snippet, newline before the last "</body>",
        // which is why a blank line separates it from the first.
        QCOMPARE(m_chat->latestArtifactHTML(),
                 QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n<nav>A</nav>\n"
                                "\n<footer/>\n</body></html>"));
        QCOMPARE(artifactChanges.count(), 2);

        // The same design posted again changes nothing that follows it.
        say("You", fence + "html\n" + *m_chat->latestArtifactHTML() + "\n" + fence);
        // Posting the same design again leaves the value unchanged, so no change signal fires,
        // even though it comes from the user.
        QCOMPARE(artifactChanges.count(), 2);

        // Snippet posts are kept in the conversation but never written to the linked store.
        QCOMPARE(store.totalMessages(), 0);
        QFile session(store.sessionPath());
        QVERIFY(session.open(QIODevice::ReadOnly));
        QCOMPARE(session.readAll(), QByteArray());
    }

    void anEmptyDesignStartsAFreshPage()
    {
        say("designer", fence + "html\n" + fence);
        // An empty html block gives an empty latest design, not none.
        QCOMPARE(m_chat->latestArtifactHTML(), QString(""));
        m_chat->insertBlockSnippet("", "**<b>");
        // An empty design starts the minimal document around the empty snippet.
        QCOMPARE(m_chat->messages().last().body(),
                 "↑ **<b> inserted into design.\n\n" + fence
                     + "html\n<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n\n</body></html>\n"
                     + fence);
    }
};

DZ_TEST(ChatDesignerArtifactsTest)
#include "tst_DesignerArtifacts.moc"
