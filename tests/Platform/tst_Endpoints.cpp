/*
 * Tests the endpoint table: its built-in defaults, an override JSON file that replaces only names
 * the table already knows, override files that cannot be used, and the rule that every http
 * endpoint resolved during tests points at 127.0.0.1. The override cases write a file in a
 * temporary folder and pass its path to Endpoints::load, which reports trouble through an
 * out-parameter rather than failing. Absent entries such as onDeviceModel and twinDaemon are
 * present in the table with an empty value, not missing.
 */
#include "support/TestMain.h"

#include "Platform/Endpoints.h"
#include "Platform/Json.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class EndpointsTest : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        const auto &table = Endpoints::defaults();
        QCOMPARE(table.value(Endpoints::routerDaemon), QStringLiteral("http://127.0.0.1:8997"));
        QCOMPARE(table.value(Endpoints::mlxServerPrimary), QStringLiteral("http://127.0.0.1:8090"));
        QCOMPARE(table.value(Endpoints::mlxServerSecondary), QStringLiteral("http://127.0.0.1:8091"));
        QCOMPARE(table.value(Endpoints::ollamaMac), QStringLiteral("http://localhost:11434"));
        QVERIFY(table.contains(Endpoints::onDeviceModel));
        QCOMPARE(table.value(Endpoints::onDeviceModel), QString()); // the smallest chat model
        // Only the port is pinned for several names, so their hosts are left free.
        QCOMPARE(QUrl(table.value(Endpoints::ollamaWindows)).port(), 11434);
        QCOMPARE(table.value(Endpoints::lmStudio), QStringLiteral("http://localhost:1234"));
        QCOMPARE(table.value(Endpoints::exo), QStringLiteral("http://localhost:8080"));
        QCOMPARE(QUrl(table.value(Endpoints::voiceCloneDaemon)).port(), 8767);
        QCOMPARE(QUrl(table.value(Endpoints::localVoiceService)).port(), 8765);
        QCOMPARE(QUrl(table.value(Endpoints::fullDuplexVoice)).port(), 8998);
        QCOMPARE(QUrl(table.value(Endpoints::imageDaemon)).port(), 8769);
        QCOMPARE(QUrl(table.value(Endpoints::comfyUI)).port(), 8188);
        // No twin daemon unless the user names one: the fleet stays on this machine.
        QVERIFY(table.contains(Endpoints::twinDaemon));
        QCOMPARE(table.value(Endpoints::twinDaemon), QString());
        QCOMPARE(table.value(Endpoints::phoneWebAppPort), QStringLiteral("8798"));
        // The Ollama tool entry is checked only for being set.
        QVERIFY(!table.value(Endpoints::ollamaTool).isEmpty());
    }

    void overrideReplacesOnlyListedNames()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("overrides.json");
        // The port is written as a JSON number and read back as the text "9000", so numeric
        // overrides are turned into strings; the unknown name is dropped, not added.
        QVERIFY(Json::writeFileAtomically(path, QJsonObject{{"routerDaemon", "http://127.0.0.1:18997"},
                                                            {"phoneWebAppPort", 9000},
                                                            {"unknownName", "x"}}));
        QString problem;
        const auto table = Endpoints::load(path, &problem);
        // An empty problem string means the file was read and applied without complaint.
        QVERIFY(problem.isEmpty());
        QCOMPARE(table.value(Endpoints::routerDaemon), QStringLiteral("http://127.0.0.1:18997"));
        QCOMPARE(table.value(Endpoints::phoneWebAppPort), QStringLiteral("9000"));
        QCOMPARE(table.value(Endpoints::lmStudio), Endpoints::defaults().value(Endpoints::lmStudio));
        QVERIFY(!table.contains("unknownName"));
    }

    // Three bad cases: no file at all (contents unused because create is false), truncated JSON,
    // and valid JSON whose top level is an array instead of an object.
    void badOverrideFileLeavesDefaults_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("create");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("malformed") << QByteArray("{\"routerDaemon\": ") << true;
        QTest::newRow("not an object") << QByteArray("[\"x\"]") << true;
    }
    void badOverrideFileLeavesDefaults()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, create);
        QTemporaryDir dir;
        const QString path = dir.filePath("overrides.json");
        if (create) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QString problem;
        // Each bad file yields the whole default table, and the problem text carries a fixed
        // prefix.
        QCOMPARE(Endpoints::load(path, &problem), Endpoints::defaults());
        QVERIFY(problem.startsWith("ignoring endpoint overrides: "));
    }

    void testsNeverReachOutsideLoopback()
    {
        for (const QString &name : Endpoints::defaults().keys()) {
            const QUrl url = Endpoints::url(name);
            if (url.scheme().startsWith("http"))
                QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        }
    }
};

DZ_TEST(EndpointsTest)
#include "tst_Endpoints.moc"
