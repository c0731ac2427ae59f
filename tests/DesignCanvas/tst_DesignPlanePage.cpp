/*
 * Checks how the design plane's base CSS is built and how wrapHTML places it. A fragment gets a
 * whole page with a plain style element, a full document gets an id'd style block in its head, and
 * a document that already holds that block is left alone. Two classes point the resource bundle
 * root at temporary directories, one without a base.css and one with it. WebHostRig loads wrapped
 * pages into a real web view to check that the styles apply and that the tool script still runs on
 * broken markup.
 */
#include "support/TestMain.h"
#include "WebHostRig.h"

#include "DesignProjects/DesignPlanePage.h"
#include "Platform/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// WebHostRig calls requestActivate on its window, so these classes take their
// turn at the display's input focus like every class that does.

namespace {

// Narrowed to int so it compares directly with an int literal in QCOMPARE.
int occurrences(const QString &text, const QString &part)
{
    return int(text.count(part));
}

} // namespace

// With a bundle that has no base.css: the built-in tokens. The base styles
// are made once per process, so each bundle gets a test class of its own.
class DesignPlanePageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bundle;

private slots:
    void initTestCase()
    {
        // The bundle gets a Souls directory but no DesignSystem/base.css, so the fallback tokens
        // are used.
        QVERIFY(QDir(m_bundle.path()).mkpath(QStringLiteral("Souls")));
        ResourceBundle::setRoot(m_bundle.path());
    }

    void cleanupTestCase() { ResourceBundle::setRoot(QString()); }

    void withoutBundledTokensTheFallbackBlockLeads()
    {
        const QString css = DesignPlanePage::designPlaneBaseCSS();
        // Without base.css, the base CSS is exactly the fallback token block followed by the tool
        // rules.
        QCOMPARE(css, DesignPlanePage::fallbackTokenBlock() + DesignPlanePage::toolRules());
        QVERIFY(css.startsWith(QStringLiteral(":root {")));
        QVERIFY(css.contains(QStringLiteral("--space-2: 4px;")));
        // The fallback spacing scale starts at --space-2.
        QVERIFY(!css.contains(QStringLiteral("--space-1")));
        QCOMPARE(occurrences(css, QStringLiteral(".__dazeror_layer_flash")), 1);
        // Four body[data-tool=...] selectors and a single layer-flash rule.
        QCOMPARE(occurrences(css, QStringLiteral("body[data-tool=")), 4);
        QVERIFY(css.endsWith(QStringLiteral("button { font: inherit; cursor: pointer; }")));
    }

    void fragmentsGetAWholePage()
    {
        const QString page = DesignPlanePage::wrapHTML(QStringLiteral("<svg width='4'/>"));
        // A fragment gets a plain <style> in a new head, unlike documents, which get the id'd
        // block.
        QVERIFY(page.startsWith(QStringLiteral("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n  ")
                                + DesignPlanePage::designPlaneBaseCSS()));
        QVERIFY(page.endsWith(QStringLiteral("<body>\n<svg width='4'/>\n</body>\n</html>")));
    }

    // "@" stands for the style block.
    void documentsGetTheStyleBlockOnce_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first in the head")
            << "<!doctype html><html><head><title>t</title></head><body>x</body></html>"
            << "<!doctype html><html><head>\n@\n<title>t</title></head><body>x</body></html>";
        QTest::newRow("capitals count")
            << "<HTML><HEAD lang='en'><STYLE>p{}</STYLE></HEAD><BODY>x</BODY></HTML>"
            << "<HTML><HEAD lang='en'>\n@\n<STYLE>p{}</STYLE></HEAD><BODY>x</BODY></HTML>";
        QTest::newRow("body without head") << "<html><BODY class='a'>x</BODY></html>"
                                           << "<html><head>@</head>\n<BODY class='a'>x</BODY></html>";
        QTest::newRow("neither") << "<!DOCTYPE svg><svg/>" << "@\n<!DOCTYPE svg><svg/>";
        // "<header" begins like "<head" but is not matched, so a head is made before the body.
        QTest::newRow("a header is no head") << "<!doctype html><header>h</header><body>x</body>"
                                             << "<!doctype html><header>h</header><head>@</head>\n<body>x</body>";
    }

    void documentsGetTheStyleBlockOnce()
    {
        QFETCH(QString, document);
        QFETCH(QString, expected);
        const QString block = QStringLiteral("<style id=\"__dazeror_design_plane_base\">\n")
                              + DesignPlanePage::designPlaneBaseCSS() + QStringLiteral("\n</style>");
        QCOMPARE(DesignPlanePage::wrapHTML(document), expected.replace(QLatin1Char('@'), block));
    }

    void aDocumentAlreadyStyledLoadsUnchanged()
    {
        const QString styled = QStringLiteral("<html><head><style id=\"__dazeror_design_plane_base\"></style></head></html>");
        // wrapHTML finds its own block id and returns the text unchanged, so wrapping twice adds
        // nothing.
        QCOMPARE(DesignPlanePage::wrapHTML(styled), styled);
    }

    // The page the web host serves is the wrapped text itself.
    void theLoadedPageIsTheWrappedText()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        const QString page = DesignPlanePage::wrapHTML(QStringLiteral("<p id='p'>fragment</p>"));
        QVERIFY(rig.load(page));
        // 7 is the length of "<style>", so open points at the first character of the CSS.
        const qsizetype open = page.indexOf(QStringLiteral("<style>")) + 7;
        QCOMPARE(rig.evaluate(QStringLiteral("document.querySelector('style').textContent")).toString(),
                 page.mid(open, page.indexOf(QStringLiteral("</style>")) - open));
        QCOMPARE(rig.evaluate(QStringLiteral("document.getElementById('p').innerText")).toString(),
                 QStringLiteral("fragment"));
        // The 24px body padding comes from the base styles, which shows they were applied.
        QCOMPARE(rig.evaluate(QStringLiteral("getComputedStyle(document.body).paddingTop")).toString(),
                 QStringLiteral("24px"));
    }

    void brokenArtifactsStillLoadWithTheToolScript_data()
    {
        QTest::addColumn<QString>("artifact");
        // A stray script end tag, an unclosed comment and NUL characters must each still leave the
        // page able to take a tool.
        QTest::newRow("script end tag") << QStringLiteral("<p>a</script><script>var s = '</script>';</script>");
        QTest::newRow("open comment") << QStringLiteral("<p>a</p><!-- never closed <p>b</p>");
        QTest::newRow("nul characters") << QStringLiteral("<p>a") + QChar(0) + QStringLiteral("b</p>") + QChar(0);
    }

    void brokenArtifactsStillLoadWithTheToolScript()
    {
        QFETCH(QString, artifact);
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(DesignPlanePage::wrapHTML(artifact)));
        rig.setTool(QStringLiteral("layer"));
        // The wait succeeds only once the page's script has set data-tool on the body.
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'layer'")));
    }
};

// With a bundle that holds base.css: its text leads the base styles.
class DesignPlaneBundledCssTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bundle;

private slots:
    void bundledTokensLeadAndTheToolRulesFollowOnce()
    {
        // Done inside the test because the class exists for this one bundle; its base.css is a
        // single token rule.
        QVERIFY(QDir(m_bundle.path()).mkpath(QStringLiteral("DesignSystem")));
        QFile css(m_bundle.filePath(QStringLiteral("DesignSystem/base.css")));
        QVERIFY(css.open(QIODevice::WriteOnly));
        css.write(":root { --fixture-token: 7px; }\n");
        css.close();
        ResourceBundle::setRoot(m_bundle.path());
        // The first call reads the file; after it is removed, asking again must give the same
        // text.
        const QString built = DesignPlanePage::designPlaneBaseCSS();
        // Read once: a later change to the file changes nothing.
        QVERIFY(css.remove());
        QCOMPARE(DesignPlanePage::designPlaneBaseCSS(), built);
        // Reset before the comparisons, so a failing check does not leave the bundle root on the
        // temporary directory.
        ResourceBundle::setRoot(QString());
        QCOMPARE(built, QStringLiteral(":root { --fixture-token: 7px; }\n") + DesignPlanePage::toolRules());
        QCOMPARE(occurrences(built, QStringLiteral(".__dazeror_layer_flash")), 1);
    }
};

DZ_TEST(DesignPlanePageTest)
DZ_TEST(DesignPlaneBundledCssTest)
#include "tst_DesignPlanePage.moc"
