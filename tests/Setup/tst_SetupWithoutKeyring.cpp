#include "support/TestMain.h"

#include "Core/ChildRun.h"
#include "Core/QmlScene.h"

#include "Core/KeychainHelper.h"
#include "Platform/SecretService.h"
#include "Setup/KeyringQueue.h"
#include "Setup/SetupViewModel.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Every message the program prints while it lives.
QStringList &printed()
{
    static QStringList lines;
    return lines;
}

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    printed().append(message);
}

// Whether any file below the folder holds the bytes.
bool anyFileHolds(const QString &folder, const QByteArray &bytes)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
            return true;
    }
    return false;
}

} // namespace

// Starts the page's check on a session bus of its own, without a keyring.
class SetupKeyringIsolationTest : public QObject
{
    Q_OBJECT
private slots:
    void withoutASecretService()
    {
        if (QStandardPaths::findExecutable("dbus-run-session").isEmpty())
            QSKIP("needs dbus-run-session");
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const ChildRun run = runClassInChild(
            "SetupWithoutKeyringTest",
            {{"XDG_RUNTIME_DIR", runtime.path()}, {"GNOME_KEYRING_CONTROL", QString()}, {"SSH_AUTH_SOCK", QString()}},
            {"dbus-run-session", "--"});
        QVERIFY2(run.passed(), qPrintable(run.output));
    }
};

class SetupWithoutKeyringTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!isChildRunOf("SetupWithoutKeyringTest"))
            QSKIP("started by SetupKeyringIsolationTest on a bus of its own");
    }

    // The page opens at once with empty fields; a typed key stays on screen
    // under the warning and is kept nowhere: not on disk, not in a message.
    void typedKeysAreNotSavedAndSaySo()
    {
        QVERIFY(!SecretService::isRunning());
        qInstallMessageHandler(keepMessage);
        QElapsedTimer clock;
        clock.start();
        QmlScene scene("SetupView { objectName: 'page'; width: 480; height: 800 }", {480, 800});
        QVERIFY_SCENE(scene);
        auto *model = scene.root()->property("viewModel").value<SetupViewModel *>();
        // Shown without waiting for the keyring (2 s, with room for a loaded machine).
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(model->onAppearFinished(), 60000);
        for (const QString &key : {model->anthropicKey(), model->openAIKey(), model->googleKey(), model->elevenLabsKey()})
            QCOMPARE(key, QString());
        QVERIFY(!scene.find("keysNotSavedLine")->isVisible());

        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window(), 20000));
        QQuickItem *field = QmlScene::itemBelow(scene.find("anthropicKeyField"), "keyFieldInput");
        scene.click(QmlScene::scrolledToCentreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : QByteArray("sk-ant-secret"))
            QTest::keyClick(&scene.window(), c);
        QTRY_VERIFY(scene.find("keysNotSavedLine")->isVisible());
        QCOMPARE(scene.find("keysNotSavedLine")->property("text").toString(),
                 QStringLiteral("⚠ Keys are not saved — the system keyring (Secret Service) is not available."));
        QCOMPARE(field->property("text").toString(), QStringLiteral("sk-ant-secret"));
        QVERIFY(KeyringQueue::shared().waitForIdle(20000));

        qInstallMessageHandler(nullptr);
        QVERIFY(!anyFileHolds(QDir::homePath(), "sk-ant-secret"));
        QVERIFY(printed().filter("sk-ant").isEmpty());
    }
};

DZ_TEST(SetupKeyringIsolationTest)
DZ_TEST(SetupWithoutKeyringTest)
#include "tst_SetupWithoutKeyring.moc"
