/*
 * Checks the critic's QML views, CriticBadge and CriticDrawer, against a real DesignCritic whose
 * model calls go to a fake Ollama on this machine. ViewRig extends DesignModelFakes: it attaches
 * the critic to the fakes' cluster, catalog and bundled service, lists one model, and exposes the
 * critic to QML under the name DesignCritic. Its audit() scripts the generate reply, hands the
 * critic an HTML design, and waits until exactly one more generate request has arrived and
 * analysis has stopped. Each test builds the rig before its scene, then reads texts, colours and
 * visibility by objectName, saves screenshots, and drives the views with mouse clicks and keys.
 */
#include "DesignModelFakes.h"

#include "Core/QmlScene.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlEnvironment.h"
#include "Core/Colours.h"
#include "Core/NotificationNames.h"
#include "DesignProjects/CriticPresentation.h"
#include "DesignProjects/DesignCritic.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Collects every item with the given objectName and orders them by the scene y of their top-left
// corner. The category, message, selector and suggestion labels of each list row then line up
// index by index in the same on-screen order.
QList<QQuickItem *> itemsTopToBottom(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> found = itemsNamed(from, name);
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return found;
}

// Canned reviewer answer with two issues and one token violation. The drawer shows the violation
// as a third row under OTHER, with a message and suggestion built from its property, value and
// token. The second issue's empty selector and suggestion are expected to be hidden.
const QString threeFindings = QStringLiteral(
    R"({"issues":[
        {"selector":"button.cta","severity":"error","category":"accessibility","message":"The call to action has a contrast of 2.1:1.","suggestion":"Use the ink colour for its label."},
        {"selector":"","severity":"info","category":"hierarchy","message":"Two headings compete for attention.","suggestion":""}],
      "tokenViolations":[{"selector":".card","property":"padding","rawValue":"13px","suggestedToken":"space.3"}]})");

// The real critic over a fake Ollama on this machine, exposed to the views as
// the application exposes it.
struct ViewRig : DesignModelFakes
{
    DesignCritic critic;

    ViewRig()
    {
        critic.attach(&cluster, &catalog, &bundled);
        critic.setSettleDelay(50ms);
        // Lists one model on the local fake. An empty LAN list makes the LAN fake answer 503 on
        // its tags route.
        list({QStringLiteral("reviewer:7b")});
        // Exposes the critic the way the application does, so the views bind to this very
        // instance.
        QmlEnvironment::expose(critic, "DesignCritic");
    }

    void audit(const QString &answer, const QString &html)
    {
        // The route is set before the design changes, so the reply is ready when the critic posts.
        generate().respond(200, generateReply(answer));
        const qsizetype before = generated().size();
        critic.onDesignChanged(html);
        // Counting requests before the change and waiting for exactly one more ties the wait to
        // this design's audit. An earlier audit's request is not mistaken for it.
        QTRY_COMPARE_WITH_TIMEOUT(generated().size(), before + 1, 10000);
        // Also waits for analysis to end, so the views see the parsed result or the error and not
        // a half-finished state.
        QTRY_VERIFY_WITH_TIMEOUT(!critic.isAnalyzing(), 10000);
    }
};

} // namespace

class CriticViewsTest : public QObject
{
    Q_OBJECT

    QString textOf(QmlScene &scene, const QString &name)
    {
        QQuickItem *item = scene.find(name);
        // A missing item gives a readable placeholder, so the comparison fails with a message
        // instead of dereferencing null.
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }

private slots:
    void badgeFollowsTheCritic()
    {
        ViewRig rig;
        // A dark surface, so the expected tints below are resolved against the dark colour group.
        QmlScene scene("Rectangle { width: 200; height: 60; Surface.tone: Surface.Dark; color: Surface.colours.surface;"
                       " CriticBadge { objectName: 'badge'; anchors.centerIn: parent } }",
                       {200, 60});
        QVERIFY2(scene.ready(), qPrintable(scene.errors()));
        QQuickItem *badge = scene.find("badge");
        QVERIFY(badge);
        QCOMPARE(badge->property("critic").value<QObject *>(), &rig.critic);
        const ColourGroup &dark = *Colours::shared().dark();

        // Waits for the text first because the badge updates asynchronously. The icon name and the
        // tint are then checked at once: icon and text share the palette colour for the role.
        auto check = [&](const QString &icon, const QString &role, const QString &text, const QString &shot) {
            QTRY_COMPARE(textOf(scene, "criticBadgeText"), text);
            QCOMPARE(scene.find("criticBadgeIcon")->property("name").toString(), icon);
            const QColor tint = CriticPalette::colour(role, dark);
            QCOMPARE(scene.find("criticBadgeIcon")->property("color").value<QColor>(), tint);
            QCOMPARE(scene.find("criticBadgeText")->property("color").value<QColor>(), tint);
            QVERIFY(scene.window().grabWindow().save(screenshotPath(shot)));
        };
        check("circle.dotted", "secondary", "waiting…", "CriticBadge-waiting.png");
        rig.audit(R"({"issues":[]})", "<p>1</p>");
        // The icon follows the worst finding: no issues gives a green seal, one warning gives an
        // orange triangle, and a warning plus an error gives a red octagon.
        check("checkmark.seal.fill", "green", "0 issues", "CriticBadge-clean.png");
        rig.audit(R"({"issues":[{"selector":"a","severity":"warning","category":"layout","message":"m","suggestion":"s"}]})",
                  "<p>2</p>");
        check("exclamationmark.triangle.fill", "orange", "1 issue", "CriticBadge-one-warning.png");
        rig.audit(R"({"issues":[{"selector":"a","severity":"warning","category":"layout","message":"m","suggestion":"s"},
                                {"selector":"b","severity":"error","category":"layout","message":"m","suggestion":"s"}]})",
                  "<p>3</p>");
        check("exclamationmark.octagon.fill", "red", "2 issues", "CriticBadge-warning-and-error.png");

        // Reviewing: the spinner and its text, the outline still red; a
        // failed audit leaves the last result.
        rig.generate().respond(500, "{}").after(1500ms);
        rig.critic.onDesignChanged("<p>4</p>");
        QTRY_COMPARE(textOf(scene, "criticBadgeText"), QStringLiteral("reviewing…"));
        QVERIFY(scene.find("criticBadgeSpinner")->isVisible());
        QVERIFY(!scene.find("criticBadgeIcon")->isVisible());
        QObject *outline = scene.find("criticBadgeCapsule")->property("border").value<QObject *>();
        QVERIFY(outline);
        // While reviewing, the capsule's outline keeps the previous result's red, at 0.4 alpha.
        QCOMPARE(outline->property("color").value<QColor>(),
                 dark.alpha(CriticPalette::colour("red", dark), 0.4));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("CriticBadge-reviewing.png")));
        // A failed audit says so, with its reason in the help, instead of
        // passing the last design's count off as this one's.
        QTRY_VERIFY_WITH_TIMEOUT(rig.critic.lastError(), 10000);
        check("exclamationmark.bubble", "orange", "review failed", "CriticBadge-after-a-failure.png");
        QCOMPARE(rig.critic.badge().help,
                 QStringLiteral("The Reviewer could not audit this design: The Reviewer's model server failed (HTTP "
                                "500) — try again, or check the local model in Setup. Click for details."));
        // The next design is audited again.
        rig.audit(R"({"issues":[]})", "<p>5</p>");
        check("checkmark.seal.fill", "green", "0 issues", "CriticBadge-after-the-next-audit.png");

        QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);
        // A click 10, 8 px inside the badge posts the open-drawer notification. The spy's first
        // argument is the notification name.
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, badge->mapToScene({10, 8}).toPoint());
        QTRY_VERIFY(!posted.isEmpty());
        QCOMPARE(posted.first().first().toString(), NotificationNames::dazerorOpenCriticDrawer);
    }

    void drawerListsTheFindings()
    {
        ViewRig rig;
        // Opens the drawer in an 800 × 700 window. Its panel is expected to be 480 px wide.
        QmlScene scene("CriticDrawer { objectName: 'drawer'; width: 800; height: 700; isOpen: true }", {800, 700});
        QVERIFY2(scene.ready(), qPrintable(scene.errors()));
        scene.window().requestActivate();
        // The window must be active for the key clicks later in the test to reach the drawer.
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        QCOMPARE(textOf(scene, "criticDrawerTitle"), QStringLiteral("Reviewer · critique"));
        QCOMPARE(textOf(scene, "criticDrawerCount"), QStringLiteral("0 issues"));
        QCOMPARE(textOf(scene, "criticDrawerEmptyText"), QStringLiteral("No design rendered yet."));
        QCOMPARE(scene.find("criticDrawerPanel")->width(), 480.0);

        rig.audit(R"({"issues":[]})", "<p>clean</p>");
        QTRY_COMPARE(textOf(scene, "criticDrawerEmptyText"), QStringLiteral("Looks clean. No issues found."));
        QVERIFY(scene.find("criticDrawerEmptyState")->isVisible());

        // The list follows a new audit while the drawer is open.
        rig.audit(threeFindings, "<p>busy</p>");
        QTRY_COMPARE(textOf(scene, "criticDrawerCount"), QStringLiteral("3 issues"));
        QVERIFY(!scene.find("criticDrawerEmptyState")->isVisible());
        QQuickItem *content = scene.window().contentItem();
        QTRY_COMPARE(itemsTopToBottom(content, "criticIssueMessage").size(), 3);
        // Waits for polish so layout has placed the rows and their y positions are final before
        // itemsTopToBottom sorts them.
        QVERIFY(QQuickTest::qWaitForPolish(&scene.window()));
        QStringList categories, messages, selectors, suggestions;
        for (QQuickItem *item : itemsTopToBottom(content, "criticIssueCategory"))
            categories << item->property("text").toString();
        for (QQuickItem *item : itemsTopToBottom(content, "criticIssueMessage"))
            messages << item->property("text").toString();
        for (QQuickItem *item : itemsTopToBottom(content, "criticIssueSelector"))
            selectors << (item->isVisible() ? item->property("text").toString() : QStringLiteral("-"));
        for (QQuickItem *item : itemsTopToBottom(content, "criticIssueSuggestion"))
            suggestions << (item->isVisible() ? item->property("text").toString() : QStringLiteral("-"));
        QCOMPARE(categories, (QStringList{"ACCESSIBILITY", "HIERARCHY", "OTHER"}));
        QCOMPARE(messages, (QStringList{"The call to action has a contrast of 2.1:1.",
                                        "Two headings compete for attention.", "Token violation: padding = 13px"}));
        QCOMPARE(selectors, (QStringList{"button.cta", "-", ".card"}));
        QCOMPARE(suggestions, (QStringList{"→ Use the ink colour for its label.", "-", "→ Use space.3 instead"}));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("CriticDrawer-three-findings.png")));

        // A failed audit: its reason over the findings an earlier one left.
        QVERIFY(!scene.find("criticDrawerFailure")->isVisible());
        // A reply that is not JSON fails the audit. The failure banner then shows above the three
        // findings from the earlier audit.
        rig.audit(QStringLiteral("Sorry, no JSON today."), "<p>later</p>");
        QTRY_VERIFY(scene.find("criticDrawerFailure")->isVisible());
        QCOMPARE(textOf(scene, "criticDrawerFailureText"),
                 QStringLiteral("The Reviewer could not audit the design on the canvas: Reviewer returned malformed "
                                "JSON. It tries again with the next design."));
        QVERIFY(QQuickTest::qWaitForPolish(&scene.window()));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("CriticDrawer-failed-review.png")));

        // Return closes the open drawer.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_VERIFY(!scene.root()->property("isOpen").toBool());
        QVERIFY(!scene.find("criticDrawerPanel")->isVisible());
    }

    void drawerClosesOnEscapeAndBesideItsPanel()
    {
        ViewRig rig;
        QmlScene scene("CriticDrawer { width: 800; height: 700; isOpen: true }", {800, 700});
        QVERIFY2(scene.ready(), qPrintable(scene.errors()));
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        // A click on the panel keeps the drawer open, while the later click beside it closes it.
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QPoint(400, 350)); // on the panel
        QVERIFY(scene.root()->property("isOpen").toBool());
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!scene.root()->property("isOpen").toBool());

        scene.root()->setProperty("isOpen", true);
        scene.root()->setProperty("frontmost", false); // another view owns Escape
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        // Gives the ignored Escape 100 ms to take effect before checking that the drawer is still
        // open.
        QTest::qWait(100);
        QVERIFY(scene.root()->property("isOpen").toBool());
        scene.root()->setProperty("frontmost", true);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!scene.root()->property("isOpen").toBool());
    }
};
DZ_TEST(CriticViewsTest)

#include "tst_CriticViews.moc"
