#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"

#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void showsOneLargeTitledWindow()
    {
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("Dazeror Design"));
        QVERIFY(window->width() >= 1280);
        QVERIFY(window->height() >= 800);
        QVERIFY(window->minimumWidth() >= 1280 && window->minimumHeight() >= 800);
        QVERIFY(!window->grabWindow().isNull());
        window->close();
        QVERIFY(!window->isVisible());
    }

    // The real program: it starts, shows its window and exits with 0 when asked to close.
    void programQuitsCleanlyWhenClosed()
    {
        const QString program = QCoreApplication::applicationDirPath() + "/../../bin/RodozizUvezir";
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {});
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        // Give it time to come up, then ask it to close the way a session manager does.
        QTest::qWait(3000);
        QCOMPARE(process.state(), QProcess::Running);
        process.terminate();
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

DZ_TEST(MainWindowTest)
#include "tst_MainWindow.moc"
