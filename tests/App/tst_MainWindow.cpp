/*
 * Checks that the studio's main window opens exposed and titled, keeps at least 1280×800 as both
 * its size and its minimum, renders, and hides on close. The title is checked twice: once from Qt,
 * and once from the X server through the xprop helper. A second test starts the built program as a
 * child process and reads its stdout until the window-shown marker appears. It then sends
 * terminate and expects a normal exit with code 0.
 */
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// The title as the window manager reads it from the X server.
QString windowManagerTitle(const QWindow *window)
{
    QProcess xprop;
    // The window's native id is handed to xprop, so this helper only yields a real title on an X11
    // display.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
    // On a timeout or a non-zero exit it returns a marker string holding xprop's stderr, so a
    // failing QTRY_COMPARE prints why xprop failed.
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return QStringLiteral("<xprop failed: %1>").arg(QString::fromLocal8Bit(xprop.readAllStandardError()));
    // `_NET_WM_NAME = "Dazeror Design"`
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    // Takes the text after the first quote and chops the closing one: for `_NET_WM_NAME = "Dazeror
    // Design"` the quote is at index 15, mid gives `Dazeror Design"` and chopped(1) gives `Dazeror
    // Design`. With no quote the whole line is returned, so the comparison fails with xprop's own
    // words.
    return open < 0 ? line : line.mid(open + 1).chopped(1);
}

} // namespace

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
        // Retried because the window manager can read the name some time after Qt reports the
        // window exposed.
        QTRY_COMPARE(windowManagerTitle(window), QStringLiteral("Dazeror Design"));
        // Dialogs and notifications still name the studio.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("RodozizUvezir"));
        QVERIFY(window->width() >= 1280);
        QVERIFY(window->height() >= 800);
        QVERIFY(window->minimumWidth() >= 1280 && window->minimumHeight() >= 800);
        // A non-null grab shows the scene actually rendered, not just that the window was mapped.
        QVERIFY(!window->grabWindow().isNull());
        window->close();
        QVERIFY(!window->isVisible());
    }

    // The real program: it starts, shows its window and exits with 0 when asked to close.
    void programQuitsCleanlyWhenClosed()
    {
        // The path is relative to the test binary's directory, so it depends on the build tree
        // placing bin two levels up.
        const QString program = QCoreApplication::applicationDirPath() + "/../../bin/RodozizUvezir";
        QProcess process;
        // The child's stderr goes straight to the test's stderr, while stdout stays captured so
        // the marker can be searched.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {});
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        // Once its window shows, ask it to close the way a session manager does.
        QByteArray output;
        // Output is accumulated across reads because the marker line can arrive split. The loop
        // also stops once the process is no longer running, so a crash ends the wait early instead
        // of after 60 s.
        const bool shown = QTest::qWaitFor([&] {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
            return output.contains("[App] window shown") || process.state() != QProcess::Running;
        }, 60000);
        // The collected stdout becomes the failure message, whether the marker never came or the
        // program exited first.
        QVERIFY2(shown && process.state() == QProcess::Running, output.constData());
        // On Unix terminate sends SIGTERM. NormalExit with code 0 then means the program handled
        // it and quit on its own, rather than dying from the signal.
        process.terminate();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

DZ_TEST(MainWindowTest)
#include "tst_MainWindow.moc"
