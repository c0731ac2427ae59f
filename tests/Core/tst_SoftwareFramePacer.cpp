/*
 * Checks SoftwareFramePacer in two ways. First, isSoftwareRasterizer must sort GL renderer strings
 * into software and hardware. Second, a window it is attached to, running an endless animation,
 * must swap no more frames per second than the screen refreshes. Frames are counted through
 * frameSwapped over two seconds, starting only once isPacing is true.
 */
#include "support/TestMain.h"

#include "Core/SoftwareFramePacer.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

class SoftwareFramePacerTest : public QObject
{
    Q_OBJECT

private slots:
    void softwareRasterisersAreKnownByName_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        // The llvmpipe and softpipe names count as software even with version text after them; a
        // GPU name and an empty string do not.
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("a GPU") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        QTest::newRow("none") << QByteArray() << false;
    }

    void softwareRasterisersAreKnownByName()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(SoftwareFramePacer::isSoftwareRasterizer(renderer), software);
    }

    // The tests draw with Mesa's software GL, whose swap does not wait for
    // the display: an animating window draws no more often than it refreshes.
    void anAnimatingWindowDrawsOncePerRefresh()
    {
        QQuickWindow window;
        window.resize(200, 200);
        // The pacer is attached before the window is shown, and the test then waits for isPacing
        // rather than assuming pacing starts at once.
        auto *pacer = new SoftwareFramePacer(&window);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Rectangle { width: 100; height: 100; color: 'steelblue'\n"
                          "  RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }",
                          QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(item, qPrintable(component.errorString()));
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(pacer->isPacing());

        // The spy is created after pacing has begun, so frames drawn during startup are not
        // counted.
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(2000);
        const double seconds = clock.elapsed() / 1000.0;
        // A screen reporting a rate below 1 falls back to 60; at 60 Hz over 2.0 s, at most 2.0 ×
        // 60 + 2 = 122 frames may pass.
        const double refreshRate = window.screen()->refreshRate() >= 1 ? window.screen()->refreshRate() : 60;
        // A frame or two of slack for the edges of the count.
        QVERIFY2(frames.size() <= seconds * refreshRate + 2,
                 qPrintable(QStringLiteral("%1 frames in %2 s").arg(frames.size()).arg(seconds)));
        // At least one frame shows the window really drew while being measured.
        QVERIFY(frames.size() > 0);
    }
};

DZ_TEST(SoftwareFramePacerTest)
#include "tst_SoftwareFramePacer.moc"
