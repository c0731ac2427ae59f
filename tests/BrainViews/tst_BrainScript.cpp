/*
 * Checks the helpers that turn brain-view state into script and page text, the activity-bar
 * geometry, and the search for the newest fenced document in a chat. BrainScriptTest runs each
 * generated call through a QJSEngine whose window.AppleBrain.think records its argument. It also
 * compares other outputs as exact strings. ActivityBarsTest recomputes every bar from the same
 * formula and compares it field by field. NewestDocumentTest builds ChatMessage lists and checks
 * which block newestDocument returns, including a very large chat under a time limit.
 */
#include "support/TestMain.h"

#include "BrainViews/ActivityBars.h"
#include "BrainViews/BrainScript.h"
#include "BrainViews/BrainViewTexts.h"
#include "BrainViews/OsBrainModel.h"

#include <QElapsedTimer>
#include <QJSEngine>
#include <QTest>

#include <cmath>

// Each slot ending in _data supplies rows to the slot of the same name, which reads them with
// QFETCH or compares against a column with QTEST.
class BrainScriptTest : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the text, the call is valid script and the page receives the
    // text itself, with line feeds shown as spaces.
    void textsReachThePageIntact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("received");
        QTest::newRow("plain") << QStringLiteral("hello") << QStringLiteral("hello");
        // A CR LF pair reaches the page as CR then a space: the carriage return survives and only
        // the line feed becomes a space.
        QTest::newRow("quote, backslash, CR, LF")
            << QStringLiteral("say \"hi\" \\ then\r\nmore") << QStringLiteral("say \"hi\" \\ then\r more");
        // Other C0 controls, backspace, form feed and tab arrive unchanged, so the line feed is
        // the only character rewritten.
        QTest::newRow("other control characters") << QStringLiteral("a\x01\x1f\bb\f\t") << QStringLiteral("a\x01\x1f\bb\f\t");
        // U+2028 and U+2029 end a line inside older JavaScript string literals, so they must
        // arrive as characters rather than break the call.
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("one\u2028two\u2029three") << QStringLiteral("one\u2028two\u2029three");
        // A closing script tag inside the text must stay plain data and not end any enclosing
        // script element.
        QTest::newRow("a closing script tag") << QStringLiteral("</script><b>") << QStringLiteral("</script><b>");
        // The emoji is a surrogate pair in QString; the row checks the pair is not split or
        // mangled by escaping.
        QTest::newRow("emoji") << QStringLiteral("\U0001F9E0 ok") << QStringLiteral("\U0001F9E0 ok");
    }
    void textsReachThePageIntact()
    {
        QFETCH(QString, text);
        QFETCH(QString, received);
        QJSEngine engine;
        // A global window whose AppleBrain.think pushes each argument into got lets the call run
        // outside a browser. got[0] is then the first text delivered.
        engine.evaluate(QStringLiteral("var got = []; window = { AppleBrain: { think: function (t) { got.push(t) } } };"));
        // evaluate returns an error value instead of throwing, so any escape that breaks the
        // syntax shows up in isError with its message.
        const QJSValue result = engine.evaluate(BrainScript::appleThink(text));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QCOMPARE(engine.evaluate(QStringLiteral("got[0]")).toString(), received);
        // Whatever form line breaks take in the literal, the literal itself must never hold a raw
        // LF or CR.
        QVERIFY(!BrainScript::jsString(text).contains(QLatin1Char('\n')));
        QVERIFY(!BrainScript::jsString(text).contains(QLatin1Char('\r')));
    }

    // Integral values keep a fractional part, so 7 prints as "7.0" and 1000 as "1000.0". 0.1
    // prints as "0.1" rather than as a long binary expansion.
    void numbersKeepAFraction_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("7") << 7.0 << "7.0";
        QTest::newRow("0.5") << 0.5 << "0.5";
        QTest::newRow("1000") << 1000.0 << "1000.0";
        QTest::newRow("1") << 1.0 << "1.0";
        QTest::newRow("0.1") << 0.1 << "0.1";
    }
    void numbersKeepAFraction()
    {
        QFETCH(double, value);
        QTEST(BrainScript::number(value), "text");
    }

    void brainSphereScript()
    {
        // The expected script does nothing unless window.BrainSphere exists. It then sets state,
        // model size, learn progress and thoughts in that order, one call per line with four-space
        // indents.
        QCOMPARE(BrainScript::brainSphere(QStringLiteral("idle"), 7.0, 1.0, QStringLiteral("[]")),
                 QStringLiteral("if(window.BrainSphere){\n    BrainSphere.setState('idle');\n"
                                "    BrainSphere.setModelSize(7.0);\n    BrainSphere.setLearnProgress(1.0);\n"
                                "    BrainSphere.setThoughts([]);\n}"));
        // Only the three states and JSON ever reach the script text.
        const QString forged = BrainScript::brainSphere(QStringLiteral("x');alert(1);('"), 0.5, 1.0,
                                                        QStringLiteral("[]);alert(1);(["));
        // The unknown state comes out as 'idle' and the thoughts text that is not a plain array
        // comes out as [], while the number still passes through as 0.5.
        QVERIFY(forged.contains(QLatin1String("setState('idle')")));
        QVERIFY(forged.contains(QLatin1String("setThoughts([])")));
        QVERIFY(forged.contains(QLatin1String("setModelSize(0.5)")));
    }

    // A fragment takes the card's dark page; a whole document reads as any
    // browser shows it: light-page defaults first in its head, its own
    // styles after them, its text otherwise unchanged.
    void documentPages_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("page");
        // The light-page defaults the expected output injects into whole documents: a white
        // background and near-black text, as a single style element.
        const QString defaults = QStringLiteral("<style>html{background:#ffffff;color:#1a1a1a;}</style>");
        // With a head, the defaults go directly after the opening head tag. The document's own
        // later style therefore wins wherever selectors tie.
        QTest::newRow("with a head")
            << "<!doctype html><html><head><style>h1{color:navy}</style></head><body><h1>Notes</h1></body></html>"
            << "<!doctype html><html><head>" + defaults
                   + "<style>h1{color:navy}</style></head><body><h1>Notes</h1></body></html>";
        // Without a head, the defaults follow the opening html tag, which is matched regardless of
        // case. The body's inline style still overrides them.
        QTest::newRow("without a head, styled body")
            << "<HTML lang=\"en\"><body style=\"background:#fff\"><p>Light page</p></body></HTML>"
            << "<HTML lang=\"en\">" + defaults + "<body style=\"background:#fff\"><p>Light page</p></body></HTML>";
        // With only a doctype, the defaults follow it directly and the rest of the text is left as
        // it was.
        QTest::newRow("a doctype alone") << "<!DOCTYPE html><p>x</p>" << "<!DOCTYPE html>" + defaults + "<p>x</p>";
    }
    void documentPages()
    {
        QFETCH(QString, html);
        QTEST(BrainScript::documentPage(html), "page");
    }

    void aFragmentTakesTheCardsDarkPage()
    {
        const QString page = BrainScript::documentPage(QStringLiteral("<h1>Card</h1>"));
        // A fragment is wrapped in a full English document with a head holding the dark card
        // colours, and the fragment becomes the body.
        QVERIFY(page.startsWith(QStringLiteral("<!doctype html><html lang=\"en\"><head>")));
        QVERIFY(page.contains(QStringLiteral("background:#0f0f12;color:#ededed;")));
        QVERIFY(page.endsWith(QStringLiteral("<body><h1>Card</h1></body></html>")));
        // A tag that only starts like one is a fragment still.
        QVERIFY(BrainScript::documentPage(QStringLiteral("<htmlish>x</htmlish>")).contains(QStringLiteral("#0f0f12")));
    }

    // The size comes from the suffix, not from a version number in the name: qwen2.5 with 14B
    // gives 14, not 2.5. The suffix is case-insensitive, 70b is not cut to 7, t multiplies by 1000
    // (1t gives 1000), and no size falls back to 7.
    void modelSizes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("billions");
        QTest::newRow("upper-case tag") << "qwen2.5:14B-instruct" << 14.0;
        QTest::newRow("1b") << "llama3.2:1b" << 1.0;
        QTest::newRow("120b") << "gpt-oss:120b" << 120.0;
        QTest::newRow("70b, not 7") << "llama3.1:70b" << 70.0;
        QTest::newRow("half") << "x:0.5b" << 0.5;
        QTest::newRow("a trillion") << "kimi:1t" << 1000.0;
        QTest::newRow("latest") << "llama3:latest" << 7.0;
        QTest::newRow("none") << "" << 7.0;
    }
    void modelSizes()
    {
        QFETCH(QString, id);
        QTEST(billionsFromModelID(id), "billions");
    }

    // The status line depends on the state and on whether a document is present, and the speaking
    // line names the brain. The chip is the state in capitals.
    void stripTexts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("hasDocument");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("chip");
        QTest::newRow("idle") << "idle" << false << "resting — slow, quiet" << "IDLE";
        QTest::newRow("idle with a document") << "idle" << true << "a document rests in the mind" << "IDLE";
        QTest::newRow("thinking") << "thinking" << true << "memory in motion — nodes firing" << "THINKING";
        QTest::newRow("speaking") << "speaking" << false << "Local Brain is speaking" << "SPEAKING";
    }
    void stripTexts()
    {
        QFETCH(QString, state);
        QFETCH(bool, hasDocument);
        // "Local Brain" is passed as the display name and appears verbatim in the speaking row's
        // expected line.
        QTEST(BrainViewTexts::statusLine(state, hasDocument, QStringLiteral("Local Brain")), "line");
        QTEST(BrainViewTexts::stateLabel(state), "chip");
    }
};

class ActivityBarsTest : public QObject
{
    Q_OBJECT

private slots:
    void barsFollowTheFrameTime_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("intense");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("opacity");
        // Idle is slow, low and half transparent. Thinking is fast at full amplitude. Speaking
        // sits between them at the same 0.9 opacity as thinking.
        QTest::newRow("idle") << false << false << 1.2 << 0.22 << 0.5;
        QTest::newRow("thinking") << true << true << 8.0 << 1.0 << 0.9;
        QTest::newRow("speaking") << true << false << 4.0 << 0.7 << 0.9;
    }
    void barsFollowTheFrameTime()
    {
        QFETCH(bool, active);
        QFETCH(bool, intense);
        QFETCH(double, speed);
        QFETCH(double, amplitude);
        QFETCH(double, opacity);
        // A large frame time checks the phase at a realistic clock value. The test uses the same
        // expression as the code, so QCOMPARE's fuzzy double comparison suffices.
        const double t = 12345.678;
        const qreal W = 46, H = 26;
        const ActivityBarGeometry geometry = barGeometry(t, W, H, active, intense);
        QCOMPARE(geometry.opacity, opacity);
        QCOMPARE(geometry.bars.size(), 7);
        // Seven bars with six 3-point gaps: for W = 46, w = (46 − 18) / 7 = 4. Bar i therefore
        // starts at i × 7, and the last bar ends exactly at 46.
        const qreal w = (W - 18) / 7;
        QCOMPARE(geometry.cornerRadius, 0.4 * w);
        for (int i = 0; i < 7; ++i) {
            const QRectF bar = geometry.bars.at(i);
            const double v = std::sin(t * speed + 0.7 * i);
            // The sine is mapped into 0..1, scaled by the amplitude, lifted by 0.18 and multiplied
            // by H, with a floor of 2. Idle at its trough gives 26 × 0.18 = 4.68.
            const double height = qMax(2.0, H * (amplitude * (0.5 * v + 0.5) + 0.18));
            QCOMPARE(bar.x(), i * (w + 3));
            QCOMPARE(bar.width(), w);
            QCOMPARE(bar.height(), height);
            // Every bar's bottom edge sits on H, so bars grow upward from the bottom of the area.
            QCOMPARE(bar.bottom(), H);
        }
    }

    // With H = 4 while idle, the tallest bar is 4 × (0.22 + 0.18) = 1.6. The floor of 2 therefore
    // decides every height here.
    void barsNeverFallBelowTwoPoints()
    {
        for (double t = 0; t < 10; t += 0.37) {
            for (const QRectF &bar : barGeometry(t, 46, 4, false, false).bars)
                QVERIFY(bar.height() >= 2);
        }
    }
};

class NewestDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void findsTheNewestBlock_data()
    {
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QString>("document");
        QTest::newRow("an html block") << QStringList{"```html\n<p>a</p>\n```"} << "<p>a</p>";
        // The newest block wins even when it is empty: the empty html block gives "", not the
        // older full one.
        QTest::newRow("an empty block stops the search")
            << QStringList{"```html\n<p>full</p>\n```", "```html```"} << "";
        // An html fence with no closing marker is not a block, so the search falls back to the
        // older message's svg block.
        QTest::newRow("unclosed html, older svg")
            << QStringList{"```svg\n<svg/>\n```", "```html <p>"} << "<svg/>";
        // Within one message, the html block that comes after the svg block is the one returned.
        QTest::newRow("markers by order, not position")
            << QStringList{"```svg\n<svg/>\n```\ntext\n```html\n<p>h</p>\n```"} << "<p>h</p>";
        // "Html" in mixed case is not taken as a marker, while "SVG" in capitals is, as the last
        // row shows.
        QTest::newRow("mixed case is no marker") << QStringList{"```Html\n<p/>\n```"} << "";
        QTest::newRow("no fenced blocks") << QStringList{"plain words"} << "";
        // A block may sit on one line; the spaces around its content are trimmed.
        QTest::newRow("upper-case SVG") << QStringList{"```SVG <svg/> ```"} << "<svg/>";
    }
    void findsTheNewestBlock()
    {
        QFETCH(QStringList, bodies);
        QFETCH(QString, document);
        QList<ChatMessage> messages;
        for (const QString &body : bodies)
            messages << ChatMessage(QStringLiteral("O"), Qt::white, body);
        // A missing document reads as an empty string through value_or, so "no block" and "empty
        // block" compare alike here.
        QCOMPARE(newestDocument(messages).value_or(QString()), document);
    }

    // The newest message with a block ends the walk; a huge chat costs one pass.
    void manyMessagesStayQuick()
    {
        QList<ChatMessage> messages;
        // The only block is in the oldest message, behind 10,000 plain ones and a 5 MB one. Every
        // newer message must therefore be scanned and rejected.
        messages << ChatMessage(QStringLiteral("O"), Qt::white, QStringLiteral("```html\n<p>old</p>\n```"));
        for (int i = 0; i < 10000; ++i)
            messages << ChatMessage(QStringLiteral("O"), Qt::white, QStringLiteral("message %1").arg(i));
        messages << ChatMessage(QStringLiteral("O"), Qt::white, QString(5 * 1024 * 1024, QLatin1Char('x')));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(newestDocument(messages).value_or(QString()), QStringLiteral("<p>old</p>"));

        // Hundreds of markers in a 5 MB body: the first block found ends it.
        QString markers;
        for (int i = 0; i < 300; ++i)
            markers += QStringLiteral("```svg <g/> ``` ");
        messages << ChatMessage(QStringLiteral("O"), Qt::white, markers + QString(5 * 1024 * 1024, QLatin1Char('x')));
        QCOMPARE(newestDocument(messages).value_or(QString()), QStringLiteral("<g/>"));
        // One 20-second limit covers both searches, because the clock started before the first
        // one.
        QVERIFY(clock.elapsed() < 20000);
    }
};

// Each class is registered to run as its own test case; the moc include compiles the Q_OBJECT code
// for classes declared in this source file.
DZ_TEST(BrainScriptTest)
DZ_TEST(ActivityBarsTest)
DZ_TEST(NewestDocumentTest)
#include "tst_BrainScript.moc"
