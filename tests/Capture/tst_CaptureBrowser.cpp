/*
 * Tests the capture browser in two layers. CaptureBrowserModelTest drives the list model over a
 * CaptureRig, whose nested Rig also hands the model the service, the profile store and the same
 * clock. It checks the privacy headline, feedback symbols and colours, text shortening, row roles,
 * removal and the cap on rows. CaptureBrowserViewTest exposes the rig's service and store to QML,
 * loads the main layout, opens the sheet by setting the root's captureBrowserOpen property, and
 * reads texts and icons from named items. Both show that captures are read when the list is loaded
 * or opened, not as they are recorded.
 */
#include "CaptureRig.h"

#include "support/TestMain.h"

#include "Core/QmlScene.h"

#include "Adapters/RelativeTimePhrase.h"
#include "App/AppQmlTypes.h"
#include "Core/QmlEnvironment.h"
#include "Capture/CaptureBrowserModel.h"
#include "Capture/CaptureQmlTypes.h"
#include "Core/Colours.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using Model = CaptureBrowserModel;

namespace {

QString roleText(const Model &model, int row, Model::Role role)
{
    // Reads one role of a row as text.
    return model.data(model.index(row), role).toString();
}

} // namespace

// The browser's rows over the real capture log: texts, symbols, removal.
class CaptureBrowserModelTest : public QObject
{
    Q_OBJECT

    struct Rig : CaptureRig
    {
        Model model;
        explicit Rig(Profile profile = Profile::local) : CaptureRig(profile)
        {
            model.setCaptureService(&capture);
            model.setProfileStore(&profiles);
            // The model reads the rig's now, so relative times follow the test's clock.
            model.setClock([this] { return now; });
        }
    };

private slots:
    void headlineFollowsTheContributeFlag()
    {
        Rig rig(CaptureRig::Profile::contributing);
        // Turning the lane off emits the change signal and falls back to the local text; a reset
        // store, a rig with a local profile and a model with no store all show the local text too.
        QCOMPARE(rig.model.privacyHeadline(),
                 QStringLiteral("Contributing — captures upload anonymized to the training corpus."));
        const QString local = QStringLiteral("Local only — captures stay on this machine.");
        QSignalSpy changed(&rig.model, &Model::privacyHeadlineChanged);
        rig.profiles.setLane(QStringLiteral("contribute"), false);
        QVERIFY(changed.count() > 0);
        QCOMPARE(rig.model.privacyHeadline(), local);
        rig.profiles.reset();
        QCOMPARE(rig.model.privacyHeadline(), local);
        Rig absent;
        QCOMPARE(absent.model.privacyHeadline(), local);
        Model unlinked;
        QCOMPARE(unlinked.privacyHeadline(), local);
    }

    void feedbackSymbolAndColour_data()
    {
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("colour");
        // Only the three exact lowercase values get their own symbol; anything else, including
        // "Up" and the empty string, gets the dotted circle in secondary text at 60% alpha.
        const ColourGroup &dark = *Colours::shared().dark();
        const QColor dimmed = dark.alpha(dark.textSecondary, 0.6);
        QTest::newRow("up") << "up" << "hand.thumbsup.fill" << dark.success;
        QTest::newRow("down") << "down" << "hand.thumbsdown.fill" << dark.error;
        QTest::newRow("saved") << "saved" << "star.fill" << dark.yellow;
        QTest::newRow("none") << "none" << "circle.dotted" << dimmed;
        QTest::newRow("Up") << "Up" << "circle.dotted" << dimmed;
        QTest::newRow("empty") << "" << "circle.dotted" << dimmed;
    }
    void feedbackSymbolAndColour()
    {
        QFETCH(QString, feedback);
        QFETCH(QString, symbol);
        QFETCH(QColor, colour);
        QCOMPARE(Model::feedbackSymbol(feedback), symbol);
        QCOMPARE(Model::feedbackColor(feedback), colour);
    }

    void textsAreCutOnCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        // The limit counts visible characters: an emoji with its skin tone counts as one, so 121
        // of them become 120 plus the ellipsis, and blank lines and spaces around the text are
        // trimmed before measuring.
        const QString a120(120, 'a');
        QTest::newRow("120 whole") << a120 << 120 << a120;
        QTest::newRow("121 cut") << a120 + "b" << 120 << a120 + "…";
        QTest::newRow("blank lines around") << "\n \n" + a120 + "\n\n  " << 120 << a120;
        const QString emoji = QStringLiteral("👍🏽");
        QTest::newRow("121 emoji with skin tones") << emoji.repeated(121) << 120 << emoji.repeated(120) + "…";
        QTest::newRow("reply at 100") << QString(101, 'r') << 100 << QString(100, 'r') + "…";
        const QString hebrew = QStringLiteral("שלום עולם ").repeated(20);
        QTest::newRow("right to left") << hebrew << 100 << hebrew.left(100) + "…";
    }
    void textsAreCutOnCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(Model::shortened(text, limit), shown);
    }

    void rowsCarryTheirTexts()
    {
        Rig rig;
        // The prompt has whitespace around it and the artifact flag is true; afterwards three
        // crafted lines and one broken JSON line are appended to the same day file.
        rig.capture.record("designer", "  Make a hero\n", "```html\n<p>x</p>\n```", true, "c1", "none",
                           "dazeror-design-app", 1.0);
        const QString ts = QStringLiteral("2026-03-04T09:00:00Z");
        QFile file(rig.today());
        QVERIFY(file.open(QIODevice::Append));
        file.write(CaptureRig::line("not a date", "odd time") + CaptureRig::line("2025-03-01T09:30:00.5Z", "fraction")
                   + CaptureRig::line(ts, "older", "down") + "{\"broken\n");
        file.close();
        // Five minutes after the recorded turn, so its row reads as five minutes ago.
        rig.now = rig.now.addSecs(5 * 60);
        QCOMPARE(rig.model.count(), 0); // nothing is read until asked
        rig.model.load();
        // Four rows: the recorded turn plus the three crafted lines, while the broken line is
        // skipped.
        QCOMPARE(rig.model.count(), 4);
        // Sorted by the text of "ts": a time that is no date sorts where its letters put it.
        QCOMPARE(roleText(rig.model, 0, Model::RelativeTimeRole), QStringLiteral("not a date"));
        QCOMPARE(roleText(rig.model, 1, Model::RelativeTimeRole), QStringLiteral("5 min. ago"));
        QCOMPARE(roleText(rig.model, 1, Model::RelativeTimeRole),
                 RelativeTimePhrase::text(rig.now.addSecs(-300), rig.now));
        QCOMPARE(roleText(rig.model, 1, Model::AgentRole), QStringLiteral("DESIGNER"));
        QCOMPARE(roleText(rig.model, 1, Model::PromptRole), QStringLiteral("Make a hero"));
        QVERIFY(rig.model.data(rig.model.index(1), Model::ArtifactPresentRole).toBool());
        QCOMPARE(roleText(rig.model, 2, Model::ResponseRole), QStringLiteral("older"));
        QCOMPARE(roleText(rig.model, 2, Model::FeedbackSymbolRole), QStringLiteral("hand.thumbsdown.fill"));
        QVERIFY(!rig.model.data(rig.model.index(2), Model::ArtifactPresentRole).toBool());
        // A stamp with fractional seconds is not turned into a relative phrase; its text is shown
        // as stored.
        QCOMPARE(roleText(rig.model, 3, Model::RelativeTimeRole), QStringLiteral("2025-03-01T09:30:00.5Z"));
    }

    void removalUsesTheStoredTextsAndReloads()
    {
        Rig rig;
        const QString ts = QStringLiteral("2026-03-04T09:00:00Z");
        // Three rows share one time stamp; two hold the 3 MiB reply with two trailing spaces and
        // one holds it trimmed.
        const QString longReply = QString(3 * 1024 * 1024, 'z') + "  ";
        writeFile(rig.today(), CaptureRig::line(ts, longReply) + CaptureRig::line(ts, longReply.trimmed())
                                   + CaptureRig::line(ts, longReply));
        writeFile(rig.yesterday(), CaptureRig::line("2026-03-03T09:00:00Z", "from yesterday"));
        rig.model.load();
        QCOMPARE(rig.model.count(), 4);
        QSignalSpy counted(&rig.model, &Model::countChanged);
        rig.model.remove(0);
        // Removal matches the stored text exactly, so both untrimmed copies go in one rewrite with
        // one count signal, and the trimmed copy and yesterday's row remain.
        QCOMPARE(rig.model.count(), 2);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(rig.model.records().at(0).response, longReply.trimmed());
        rig.model.remove(1);
        QCOMPARE(rig.model.count(), 1);
        // Removing the last line of yesterday's file leaves the file empty rather than deleting
        // it.
        QCOMPARE(readFile(rig.yesterday()), QByteArray());
        rig.model.remove(7); // no such row
        QCOMPARE(rig.model.count(), 1);

        // A rewrite that cannot go through leaves the record, and the list shows it again.
        rig.capture.setRewriteHook([](const QString &path) { writeFile(path, "replaced meanwhile\n" + readFile(path)); });
        rig.model.remove(0);
        QCOMPARE(rig.model.count(), 1);
        rig.capture.setRewriteHook({});
        rig.model.remove(0);
        QCOMPARE(rig.model.count(), 0);
    }

    // Sixty rows with minutes 00 to 59; only the newest fifty are kept, so row 0 is reply 59.
    void atMostFiftyNewestFirst()
    {
        Rig rig;
        QByteArray lines;
        for (int i = 0; i < 60; ++i)
            lines += CaptureRig::line(QStringLiteral("2026-03-04T08:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0')),
                                      QString::number(i));
        writeFile(rig.today(), lines);
        rig.model.load();
        QCOMPARE(rig.model.count(), 50);
        QCOMPARE(roleText(rig.model, 0, Model::ResponseRole), QStringLiteral("59"));
    }
};

DZ_TEST(CaptureBrowserModelTest)

// The sheet in the main window layout, opened the way the Tools menu opens it.
class CaptureBrowserViewTest : public QObject
{
    Q_OBJECT

    static QObject *host(QmlScene &scene) { return scene.find<QObject>("captureBrowserSheetHost"); }
    // The host's current property holds the loaded sheet, or null once it has closed.
    static QObject *sheet(QmlScene &scene) { return host(scene)->property("current").value<QObject *>(); }
    static QQuickItem *inSheet(QmlScene &scene, const QString &name)
    {
        // Searches the whole window's content, not just the sheet.
        return QmlScene::itemBelow(scene.window().contentItem(), name);
    }
    static QString textOf(QmlScene &scene, const QString &name)
    {
        QQuickItem *item = inSheet(scene, name);
        // Returns a marker text when the item is missing, so a failed comparison shows the missing
        // item.
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    static bool openSheet(QmlScene &scene)
    {
        scene.root()->setProperty("captureBrowserOpen", true);
        // Waits up to ten seconds for the sheet to exist and report opened, then for layout to
        // settle.
        return QTest::qWaitFor([&] { return sheet(scene) && sheet(scene)->property("opened").toBool(); }, 10000)
               && scene.waitForLayout();
    }

    // The main layout with a plain white canvas, so only the sheet carries content.
    static constexpr char layout[] = R"(
ContentView {
    width: 1280; height: 800
    mainCanvas: Component { Rectangle { color: "white" } }
}
)";

private slots:
    void initTestCase()
    {
        // Types are registered once, before any scene is built.
        registerAppQmlTypes();
        registerCaptureQmlTypes();
    }

    void threeRowsAndRemovalThenReturnCloses()
    {
        CaptureRig rig(CaptureRig::Profile::contributing);
        QmlEnvironment::expose(rig.capture, "CaptureService");
        QmlEnvironment::expose(rig.profiles, "ProfileStore");
        // Three records one second apart; feedback is then set by conversation and reply text, so
        // the reviewer's reply is thumbs-up and the companion's is saved.
        rig.capture.record("designer", "A calm landing page", "```html\n<p>hi</p>\n```", true, "c1", "none",
                           "dazeror-design-app", 1.0);
        rig.now = rig.now.addSecs(1);
        rig.capture.record("companion", "What is a grid?", "A grid is…", false, "c1", "none", "voice-mode", 2.5);
        rig.now = rig.now.addSecs(1);
        rig.capture.record("reviewer", "Review it", "Looks good", false, "c1", "none", "dazeror-design-app", 1.0);
        rig.capture.updateFeedback("c1", "Looks good", "up");
        rig.capture.updateFeedback("c1", "A grid is…", "saved");

        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openSheet(scene));
        QCOMPARE(textOf(scene, "captureCount"), QStringLiteral("3 shown"));
        QCOMPARE(textOf(scene, "captureTitle"), QStringLiteral("Recent captures"));
        QCOMPARE(textOf(scene, "privacyHeadline"),
                 QStringLiteral("Contributing — captures upload anonymized to the training corpus."));
        QCOMPARE(textOf(scene, "privacyNote"),
                 QStringLiteral("Click any capture to remove it from this machine. Corpus entries on Zode1 are "
                                "append-only and not retroactively deleted."));
        QVERIFY(!inSheet(scene, "captureEmptyState")->isVisible());
        QQuickItem *newest = inSheet(scene, "captureRow0");
        QCOMPARE(QmlScene::itemBelow(newest, "rowAgent")->property("text").toString(), QStringLiteral("REVIEWER"));
        QCOMPARE(QmlScene::itemBelow(newest, "rowFeedbackIcon")->property("name").toString(),
                 QStringLiteral("hand.thumbsup.fill"));
        QVERIFY(!QmlScene::itemBelow(newest, "rowArtifactIcon")->isVisible());
        QCOMPARE(QmlScene::itemBelow(inSheet(scene, "captureRow1"), "rowFeedbackIcon")->property("name").toString(),
                 QStringLiteral("star.fill"));
        QQuickItem *oldest = inSheet(scene, "captureRow2");
        QVERIFY(QmlScene::itemBelow(oldest, "rowArtifactIcon")->isVisible());
        QCOMPARE(QmlScene::itemBelow(oldest, "rowArtifactIcon")->property("color").value<QColor>(),
                 Colours::shared().dark()->cyan);
        QCOMPARE(QmlScene::itemBelow(oldest, "rowPrompt")->property("text").toString(),
                 QStringLiteral("A calm landing page"));
        // The oldest row was recorded two seconds before now.
        QCOMPARE(QmlScene::itemBelow(oldest, "rowTime")->property("text").toString(), QStringLiteral("2 sec. ago"));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/CaptureBrowser-list.png")));

        // The trash button on the middle row removes the companion record, leaving the other two
        // newest first.
        scene.click(QmlScene::centreOf(QmlScene::itemBelow(inSheet(scene, "captureRow1"), "rowTrash")));
        QTRY_COMPARE(textOf(scene, "captureCount"), QStringLiteral("2 shown"));
        QStringList replies;
        for (const CaptureService::CaptureRecord &record : rig.capture.recentCaptures(10))
            replies << record.response;
        QCOMPARE(replies, (QStringList{"Looks good", "```html\n<p>hi</p>\n```"}));

        // A capture recorded while the sheet is open waits for the next reading.
        rig.now = rig.now.addSecs(1);
        rig.capture.record("designer", "Later", "later reply", false, "c1", "none", "dazeror-design-app", 1.0);
        QTest::qWait(100);
        QCOMPARE(textOf(scene, "captureCount"), QStringLiteral("2 shown"));

        // The window must be active for the key press to reach the sheet; Return clears both the
        // open flag and the host's current sheet.
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window(), 20000));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_VERIFY(!scene.root()->property("captureBrowserOpen").toBool());
        QTRY_VERIFY(!sheet(scene));
    }

    void emptyStateAndReopening()
    {
        CaptureRig rig;
        QmlEnvironment::expose(rig.capture, "CaptureService");
        QmlEnvironment::expose(rig.profiles, "ProfileStore");
        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openSheet(scene));
        QCOMPARE(textOf(scene, "captureCount"), QStringLiteral("0 shown"));
        QVERIFY(inSheet(scene, "captureEmptyState")->isVisible());
        QVERIFY(!inSheet(scene, "captureList")->isVisible());
        QCOMPARE(inSheet(scene, "emptyIcon")->property("name").toString(), QStringLiteral("tray"));
        QCOMPARE(textOf(scene, "emptyTitle"), QStringLiteral("No captures yet today"));
        QCOMPARE(textOf(scene, "emptyHint"), QStringLiteral("Send a message and it'll appear here."));
        QCOMPARE(textOf(scene, "privacyHeadline"), QStringLiteral("Local only — captures stay on this machine."));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/CaptureBrowser-empty.png")));

        // Closing with Done and opening again reads the log anew, so the capture recorded
        // meanwhile appears.
        rig.turn(QStringLiteral("meanwhile"));
        QTest::qWait(100);
        QCOMPARE(textOf(scene, "captureCount"), QStringLiteral("0 shown"));
        scene.click(QmlScene::centreOf(inSheet(scene, "doneButton")));
        QTRY_VERIFY(!scene.root()->property("captureBrowserOpen").toBool());
        QTRY_VERIFY(!sheet(scene));
        QVERIFY(openSheet(scene));
        QCOMPARE(textOf(scene, "captureCount"), QStringLiteral("1 shown"));
    }
};

DZ_TEST(CaptureBrowserViewTest)
#include "tst_CaptureBrowser.moc"
