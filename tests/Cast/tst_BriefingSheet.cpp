/*
 * Loads a BriefingSheet in a small QML scene whose dismissAction increments a counter on the root,
 * opens it, and checks its header, one-shot playback, the delayed self-close after a brief ends,
 * and how the close button, Escape and a reopen drop or reset that close. The model's clock and
 * close delay are static and set once in initTestCase, so every test sees the same fixed instant
 * and a short delay. Each test builds a fresh scene through show(), and cleanup destroys it.
 * EndCount listens on the shared NotificationCenter to count end posts from any sender.
 */
#include "support/PatientWaits.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "BriefRig.h"
#include "ClipScene.h"

#include "Cast/BriefingSheetModel.h"
#include "Cast/LoopingClip.h"
#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QLocale>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace BriefRig;

namespace {

// Replaces the model's 2000 ms default so tests wait less; waits of four times this (1600 ms) show
// that no second dismissal follows.
constexpr std::chrono::milliseconds shortDelay(400);

// agentID and url are spliced into single-quoted QML text unescaped, so neither may contain a
// quote; the dismissals property counts calls to dismissAction.
QByteArray sheetScene(const QString &agentID, const QUrl &url)
{
    return QStringLiteral("Item { id: root; width: 1000; height: 700\n"
                          "  property int dismissals: 0\n"
                          "  BriefingSheet { objectName: 'sheet'; agentID: '%1'; url: '%2';\n"
                          "    dismissAction: function() { root.dismissals++ } } }")
        .arg(agentID, url.toString())
        .toUtf8();
}

// How many times the end of a brief was announced, by anyone.
class EndCount : public QObject
{
public:
    EndCount()
    {
        // Matches the notification by its literal name, so it counts posts from any sender, the
        // model included.
        connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString &name) {
            if (name == QStringLiteral("RodozizUvezir.briefingDidEnd"))
                ++ends;
        });
    }
    int ends = 0;
};

} // namespace

// The brief's sheet under Xvfb with the one-second clip and no sound device.
class BriefingSheetTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlScene> m_scene;
    // Set by show(); cleanup resets it to null with the scene that owns it.
    QObject *m_sheet = nullptr;

    // Read through the sheet's property on every call, because a reopen can swap the model's clip.
    BriefingSheetModel *model() const { return m_sheet->property("model").value<BriefingSheetModel *>(); }
    int dismissals() const { return m_scene->root()->property("dismissals").toInt(); }
    QQuickItem *item(const QString &name) const { return QmlScene::itemBelow(m_scene->window().contentItem(), name); }
    QString textOf(const QString &name) const { return item(name) ? item(name)->property("text").toString() : "<none>"; }

    // Replaces any earlier scene; returns false if the QML fails to load or the sheet never
    // reports opened within patientWaitMs.
    bool show(const QString &agentID, const QUrl &url)
    {
        m_scene = std::make_unique<QmlScene>(sheetScene(agentID, url), QSize(1000, 700));
        if (!m_scene->ready())
            return false;
        m_sheet = m_scene->find<QObject>("sheet");
        QMetaObject::invokeMethod(m_sheet, "open");
        return QTest::qWaitFor([&] { return m_sheet->property("opened").toBool(); }, patientWaitMs);
    }

private slots:
    void initTestCase()
    {
        // A fixed locale keeps the day and month names in the date line English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        BriefingSheetModel::setClock([] { return decemberTenthNoon; });
        BriefingSheetModel::setCloseDelay(shortDelay);
        // Guards the default that the shortened delay stands in for during these tests.
        QCOMPARE(BriefingSheetModel::defaultCloseDelay, std::chrono::milliseconds(2000));
    }
    void cleanup()
    {
        m_scene.reset();
        m_sheet = nullptr;
    }

    void headerAndFooter_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("zoruviz") << "zoruviz" << "Zoruviz · today's brief";
        QTest::newRow("overlord") << "overlord" << "Overlord · today's brief";
    }

    // The title is the key's words capitalised; the date is the user's, in
    // their zone (five hours west of UTC here: still 10 December).
    void headerAndFooter()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        TimeZoneScope west("EST5");
        QVERIFY(show(key, QUrl::fromLocalFile(castFixture("talking-head.mp4"))));
        QCOMPARE(textOf("briefTitle"), title);
        QCOMPARE(textOf("briefDate"), QStringLiteral("Thursday, Dec 10"));
        QCOMPARE(textOf("briefFooter"), QStringLiteral("Short & sweet · auto-cached daily · tap card again to replay"));
        QCOMPARE(item("closeButton")->property("tooltip").toString(), QStringLiteral("Close"));
    }

    // Plays once with sound from the moment the video shows; at the end the
    // end is announced once and the sheet closes itself a moment later, once.
    void playsOnceThenClosesItself()
    {
        EndCount count;
        QVERIFY(show("designer", QUrl::fromLocalFile(castFixture("talking-head.mp4"))));
        LoopingClip *clip = model()->clip();
        QVERIFY(clip);
        // Not muted and not looping: the clip plays once, with sound.
        QVERIFY(!clip->isMuted() && !clip->isLooping());
        // Sound is on; with no sound device in the session it plays silently.
        QCOMPARE(clip->player()->audioOutput() != nullptr, !QMediaDevices::defaultAudioOutput().isNull());
        QTRY_VERIFY(item("briefVideo"));
        QVERIFY(!item("briefLoading")->isVisible());
        QSignalSpy ends(clip, &LoopingClip::ended);
        // Allows up to a minute for the one-second clip to finish on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(ends.size() == 1, 60000);
        QCOMPARE(count.ends, 1);
        // Right after the end the close is pending, but the dismissal waits for the delay.
        QVERIFY(model()->closePending());
        QCOMPARE(dismissals(), 0);
        QTRY_COMPARE(dismissals(), 1);
        // Four delays later there is still one dismissal and one end, so neither repeats.
        QTest::qWait(int(shortDelay.count()) * 4);
        QCOMPARE(dismissals(), 1);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(count.ends, 1);
    }

    // The close button dismisses at once and drops the close an end had asked for.
    void theCloseButtonDismissesAtOnce()
    {
        QVERIFY(show("designer", QUrl::fromLocalFile(castFixture("talking-head.mp4"))));
        // Posting the end directly arms the pending close without waiting for playback.
        NotificationCenter::shared().post(NotificationNames::briefingDidEnd);
        QVERIFY(model()->closePending());
        m_scene->click(QmlScene::centreOf(item("closeButton")));
        // The click dismisses synchronously, so a plain comparison suffices here.
        QCOMPARE(dismissals(), 1);
        QVERIFY(!model()->closePending());
        QVERIFY(!model()->clip());
        QTest::qWait(int(shortDelay.count()) * 4);
        QCOMPARE(dismissals(), 1);
    }

    // Escape closes the sheet and drops the pending close too.
    void escapeDropsThePendingClose()
    {
        QVERIFY(show("designer", QUrl::fromLocalFile(castFixture("talking-head.mp4"))));
        NotificationCenter::shared().post(NotificationNames::briefingDidEnd);
        // The key press only reaches the sheet once its window has focus.
        QVERIFY(WindowFocus::activate(&m_scene->window()));
        QTest::keyClick(&m_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_sheet->property("visible").toBool());
        QVERIFY(!model()->closePending());
        QTest::qWait(int(shortDelay.count()) * 4);
        // Escape hides the sheet without calling dismissAction, so dismissals stay 0 even after
        // the delay.
        QCOMPARE(dismissals(), 0);
    }

    // Another sender's end closes the shown sheet; shown again, the brief
    // plays from the start on a new player.
    void anotherSendersEndClosesItAndAReopenStartsAfresh()
    {
        QVERIFY(show("designer", QUrl::fromLocalFile(castFixture("talking-head.mp4"))));
        QPointer<LoopingClip> first = model()->clip();
        // Playback must be past 300 ms, so the later position check proves the reopen restarted
        // from the beginning.
        QTRY_VERIFY(first->position() > 300);
        NotificationCenter::shared().post(NotificationNames::briefingDidEnd);
        QTRY_COMPARE(dismissals(), 1);

        // dismissAction only counts, so the sheet is closed explicitly here.
        QMetaObject::invokeMethod(m_sheet, "close");
        QTRY_VERIFY(!m_sheet->property("visible").toBool());
        QVERIFY(!model()->clip());
        // Closing destroys the old clip, not just detaching it.
        QTRY_VERIFY(!first);
        QMetaObject::invokeMethod(m_sheet, "open");
        QTRY_VERIFY(model()->clip());
        QVERIFY(model()->clip()->position() < 300);
        QTRY_VERIFY(model()->clip()->isPlaying());
    }

    void anUnplayableBriefLeavesTheSheetOpen_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder") << true;
        QTest::newRow("not a video") << false;
    }

    void anUnplayableBriefLeavesTheSheetOpen()
    {
        QFETCH(bool, folder);
        // Builds an unplayable brief at the dailies path: either a folder or a short text file.
        QDir().mkpath(dailies());
        const QString path = briefOf(folder ? "folder" : "text");
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a video at all\n");
        }
        EndCount count;
        QVERIFY(show("designer", QUrl::fromLocalFile(path)));
        QTRY_VERIFY(model()->clip()->hasError());
        // Waits well past the close delay: an error posts no end and the sheet stays open.
        QTest::qWait(1500);
        QVERIFY(m_sheet->property("opened").toBool());
        QCOMPARE(count.ends, 0);
        QCOMPARE(dismissals(), 0);
        // The close button still dismisses an errored sheet.
        m_scene->click(QmlScene::centreOf(item("closeButton")));
        QCOMPARE(dismissals(), 1);
    }
};

DZ_TEST(BriefingSheetTest)
#include "tst_BriefingSheet.moc"
