#include "CanvasStudio.h"
#include "support/PatientWaits.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTest>

// Named, not anonymous: the folder's tests compile in one batch.
namespace LateViewsTests {

int itemsUnder(const QQuickItem *item)
{
    int count = 1;
    for (const QQuickItem *child : item->childItems())
        count += itemsUnder(child);
    return count;
}

// The studio's window at rest for a returning user holds what is on screen,
// not the panels, drawers and pills nobody has opened; each of those is
// built the first time the user opens it, and shows its content then.
class LateViewsInStudioTest : public QObject
{
    Q_OBJECT

    CanvasStudio m_studio;

private slots:
    void initTestCase()
    {
        m_studio.paletteCoachSeen = true;
        QVERIFY(m_studio.launch());
        m_studio.window->resize(1440, 900);
        QTRY_COMPARE(m_studio.window->contentItem()->size(), QSizeF(1440, 900));
    }
    void cleanupTestCase() { m_studio.app.reset(); }

    void theWindowAtRestHoldsWhatIsOnScreen()
    {
        QVERIFY(QQuickTest::qWaitForPolish(m_studio.window));
        // What comes after the first frame on its own (the orb's page, the
        // chat's starters) has settled once the count stays put a while.
        int count = itemsUnder(m_studio.window->contentItem());
        for (int still = 0; still < 4;) {
            QTest::qWait(250);
            const int now = itemsUnder(m_studio.window->contentItem());
            still = now == count ? still + 1 : 0;
            count = now;
        }
        qInfo("items alive at rest: %d", count);
        m_studio.shoot(QStringLiteral("LateView-at-rest.png"));
        // With these views built at start the window held 1,208 items; the
        // bound keeps a tenth above today's figure.
        QVERIFY2(count <= restingItemBound, qPrintable(QString::number(count)));
        for (const char *late : {"topologyDrawer", "recentPanel", "setupDrawer", "briefPreparingPill", "coachMark",
                                 "variantsPanel", "meeting-status", "inline-artifact"})
            QVERIFY2(itemsNamed(m_studio.window->contentItem(), QString::fromLatin1(late)).isEmpty(), late);
    }

    void eachLateViewShowsItsContentTheFirstTime_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("content");
        // Empty: Escape closes it.
        QTest::addColumn<QString>("closer");
        QTest::newRow("topology drawer") << "topologyTab" << "dazerorDiagramView" << "topologyClose";
        QTest::newRow("recent panel") << "recentHandleTab" << "recentHeader" << "";
        QTest::newRow("setup drawer") << "setupShortcut" << "setupView" << "";
    }

    void eachLateViewShowsItsContentTheFirstTime()
    {
        QFETCH(QString, opener);
        QFETCH(QString, content);
        QFETCH(QString, closer);
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = m_studio.find(opener)) && button->opacity() > 0);
        m_studio.tap(button);
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = m_studio.find(content)) && shown->width() > 0 && shown->height() > 0);
        // It slides in whole, and then stays put.
        const QRectF window(QPointF(0, 0), m_studio.window->size());
        const auto place = [shown] { return shown->mapRectToScene(shown->boundingRect()); };
        QRectF last;
        QElapsedTimer still;
        still.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (place() != last) {
                    last = place();
                    still.restart();
                }
                return still.elapsed() >= 400 && window.contains(last);
            },
            patientWaitMs));
        m_studio.shoot(QStringLiteral("LateView-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));

        if (closer.isEmpty())
            QTest::keyClick(m_studio.window, Qt::Key_Escape);
        else
            m_studio.tap(m_studio.find(closer));
        QTRY_VERIFY(!m_studio.find(content));
    }

private:
    static constexpr int restingItemBound = 1192;
};
DZ_TEST(LateViewsInStudioTest)

} // namespace LateViewsTests

#include "tst_LateViewsInStudio.moc"
