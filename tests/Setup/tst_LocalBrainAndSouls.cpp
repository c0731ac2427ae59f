/*
 * Drives the setup page's local brain name field and the agent souls card through a real QML
 * scene. Each check compares what the field shows with what the profile file on disk holds.
 * Services are built once in initTestCase and shared by every test. Each test first rewrites or
 * removes the profile file and reloads the store, then opens a PageScene. The field keeps the
 * draft as typed while the file gets it trimmed, with a blank draft storing "Local Brain". The
 * souls part presses rows and waits for the dashboard sheet host to show, then clear, its current
 * sheet.
 */
#include "support/TestMain.h"

#include "SetupPage.h"
#include "SetupRig.h"

#include <QFile>
#include <QSignalSpy>

using namespace SetupTesting;

// The local brain's name field and the agent souls card, over the real
// profile store and the real soul dashboard sheet.
class LocalBrainAndSoulsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SetupServices> m_services;

    ProfileStore &profiles() { return *m_services->profiles; }

    // Any profile file is deleted, a profile with one lane is written when asked, and the store
    // reloads, so no name from an earlier test remains.
    void loadProfile(bool withProfile)
    {
        QFile::remove(ProfileStore::profilePath());
        if (withProfile)
            writeProfileFile(profileWithLanes({{"free", true}}));
        profiles().load();
    }

    // Reads the file itself, so the checks see what was written rather than what the model holds.
    static QString storedName() { return profileFile().value("localBrainName").toString(); }
    static QString fieldText(PageScene &page) { return page.find("localBrainNameField")->property("text").toString(); }

    // Ctrl+A selects the current draft so typing replaces it, and an empty text becomes a
    // Backspace over that selection. Characters go through toLatin1, so only Latin-1 text can be
    // typed here; other scripts are set through the model.
    static void typeInto(PageScene &page, QQuickItem *field, const QString &text)
    {
        page.reveal(field);
        page.scene.click(QmlScene::centreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&page.scene.window(), Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(&page.scene.window(), Qt::Key_Backspace);
        else
            for (const QChar c : text)
                QTest::keyClick(&page.scene.window(), c.toLatin1());
    }

private slots:
    void initTestCase()
    {
        m_services = exposedPageServices();
    }

    // The stored name through the real field, across a reopening.
    void theNameFollowsTheFieldAndSurvivesAReopening()
    {
        loadProfile(true);
        {
            PageScene page;
            QVERIFY_SCENE(page.scene);
            page.scene.window().requestActivate();
            // Key clicks reach the field only in an active window, hence the wait before typing.
            QVERIFY(QTest::qWaitForWindowActive(&page.scene.window(), 20000));
            QCOMPARE(fieldText(page), QStringLiteral("Local Brain"));
            QCOMPARE(storedName(), QStringLiteral("Local Brain"));

            QQuickItem *field = page.find("localBrainNameField");
            typeInto(page, field, " Nova ");
            QTRY_COMPARE(fieldText(page), QStringLiteral(" Nova "));
            // The field keeps the spaces, while the file holds the name trimmed.
            QTRY_COMPARE(storedName(), QStringLiteral("Nova"));

            // A pasted name keeps its inside; only the ends are trimmed.
            page.model()->setLocalBrainNameDraft(" Nova \n");
            QCOMPARE(fieldText(page), QStringLiteral(" Nova \n"));
            // Checked without QTRY: after the direct setter the file already holds the trimmed
            // name.
            QCOMPARE(storedName(), QStringLiteral("Nova"));

            typeInto(page, field, QString());
            QTRY_COMPARE(fieldText(page), QString());
            // Cleared, the field shows the default as its placeholder and the file goes back to
            // the default.
            QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Local Brain"));
            QTRY_COMPARE(storedName(), QStringLiteral("Local Brain"));
        }
        PageScene again;
        QVERIFY_SCENE(again.scene);
        QCOMPARE(fieldText(again), QStringLiteral("Local Brain"));
        QCOMPARE(storedName(), QStringLiteral("Local Brain"));
    }

    // Without a profile the field still shows the default, and edits stay
    // in the field.
    void withoutAProfileNothingIsStored()
    {
        loadProfile(false);
        {
            PageScene page;
            QVERIFY_SCENE(page.scene);
            QCOMPARE(fieldText(page), QStringLiteral("Local Brain"));
            page.model()->setLocalBrainNameDraft("X");
            QCOMPARE(fieldText(page), QStringLiteral("X"));
        }
        // The edit never reaches disk: no file exists even after the page is destroyed.
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
        PageScene again;
        QVERIFY_SCENE(again.scene);
        QCOMPARE(fieldText(again), QStringLiteral("Local Brain"));
    }

    void oddNamesAreStoredTrimmed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString longName(10000, QLatin1Char('n'));
        QTest::newRow("ten thousand characters") << longName << longName;
        // Rows outside Latin-1 are set through the model, since typeInto cannot send them.
        QTest::newRow("emoji") << QStringLiteral(" 🧠 Nova ") << QStringLiteral("🧠 Nova");
        QTest::newRow("right to left") << QStringLiteral("\u05e0\u05d5\u05d1\u05d4 ") << QStringLiteral("\u05e0\u05d5\u05d1\u05d4");
        QTest::newRow("only blanks") << QStringLiteral("    ") << QStringLiteral("Local Brain");
        QTest::newRow("only line breaks") << QStringLiteral("\n\n\r\n") << QStringLiteral("Local Brain");
        QTest::newRow("line break inside") << QStringLiteral("\nNova\nPrime \n") << QStringLiteral("Nova\nPrime");
    }

    void oddNamesAreStoredTrimmed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        loadProfile(true);
        PageScene page;
        QVERIFY_SCENE(page.scene);
        page.model()->setLocalBrainNameDraft(typed);
        QCOMPARE(storedName(), stored);
        // The draft stays exactly as set; only the stored copy is trimmed.
        QCOMPARE(page.model()->localBrainNameDraft(), typed);
        QQuickItem *field = page.find("localBrainNameField");
        QVERIFY(field->height() < 60); // one line, whatever the text
    }

    // Both rows keep their literal lines; a press anywhere on a row opens
    // that agent's dashboard on its first tab, one at a time, and closing
    // it leaves the page as it was.
    void soulRowsOpenTheirDashboards()
    {
        loadProfile(true);
        PageScene page({1280, 800});
        QVERIFY_SCENE(page.scene);
        page.scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&page.scene.window(), 20000));
        QQuickItem *companion = page.find("soulRow_companion");
        QQuickItem *designer = page.find("soulRow_designer");
        QCOMPARE(QmlScene::itemBelow(companion, "soulModelLine")->property("text").toString(),
                 QStringLiteral("o-companion-anchor (pending Zode1 cycle) · 7 capabilities"));
        QCOMPARE(QmlScene::itemBelow(designer, "soulModelLine")->property("text").toString(),
                 QStringLiteral("o-designer:14b · trained on Zode1 · 8 capabilities"));
        QCOMPARE(QmlScene::itemBelow(designer, "soulOpenLabel")->property("text").toString(),
                 QStringLiteral("Open dashboard"));

        // A name set before any sheet opens must survive opening and closing both; it is checked
        // at the end.
        page.model()->setLocalBrainNameDraft("Nova");
        page.reveal(designer);
        QVERIFY(page.scene.waitForLayout());
        // The scroll position is recorded so closing the sheet can be shown not to move the page.
        const qreal scrolled = page.flickable()->property("contentY").toReal();
        QQuickItem *host = page.find("soulDashboardSheetHost");

        // The empty middle of the row, between the lines and the label.
        const QPoint middle = QmlScene::at(designer, designer->width() * 0.6, designer->height() / 2);
        page.scene.click(middle);
        // Two presses in a row still leave one current sheet, opened on the designer's Soul tab.
        page.scene.click(middle);
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = host->property("current").value<QObject *>()));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("agentID").toString(), QStringLiteral("designer"));
        QCOMPARE(sheet->property("model").value<QObject *>()->property("currentTab").toString(), QStringLiteral("Soul"));
        QTest::keyClick(&page.scene.window(), Qt::Key_Escape);
        // Escape first clears the model's showSoulDashboardFor, then the host drops its current
        // sheet.
        QTRY_COMPARE(page.model()->property("showSoulDashboardFor"), QVariant());
        QTRY_VERIFY(!host->property("current").value<QObject *>());
        QCOMPARE(page.flickable()->property("contentY").toReal(), scrolled);

        page.reveal(companion);
        QVERIFY(page.scene.waitForLayout());
        page.scene.click(QmlScene::centreOf(companion));
        QTRY_VERIFY((sheet = host->property("current").value<QObject *>()));
        QCOMPARE(sheet->property("agentID").toString(), QStringLiteral("companion"));
        QTest::keyClick(&page.scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!host->property("current").value<QObject *>());
        QCOMPARE(page.model()->localBrainNameDraft(), QStringLiteral("Nova"));
        QCOMPARE(storedName(), QStringLiteral("Nova"));
    }
};

DZ_TEST(LocalBrainAndSoulsTest)
#include "tst_LocalBrainAndSouls.moc"
