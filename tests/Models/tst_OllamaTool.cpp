/*
 * Tests how OllamaTool builds its ordered candidate paths, finds the binary, words its not-found
 * message, and how ModelInstallerService runs the tool it finds. Tests change the process PATH and
 * the ollamaTool endpoint, so init saves PATH, and cleanup restores it and resets the endpoint to
 * the built-in location.
 */
#include "support/ByteSizes.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Models/ModelInstallerService.h"
#include "Models/OllamaTool.h"
#include "Platform/Endpoints.h"

#include <QTest>

// The one finder of the `ollama` tool: the endpoint table's entry, the places
// Ollama's installers use, then PATH; and what a user reads when it is nowhere.
class OllamaToolTest : public QObject
{
    Q_OBJECT
    QByteArray m_path;

private slots:
    void init() { m_path = qgetenv("PATH"); }
    void cleanup()
    {
        qputenv("PATH", m_path);
        // Resets the endpoint to the built-in location, so the next test starts from the default
        // entry.
        TempHome::overrideEndpoint(Endpoints::ollamaTool, QStringLiteral("/usr/local/bin/ollama"));
    }

    // Rows show how candidates are built. A relative PATH entry is dropped, a PATH directory that
    // is already a usual place is not repeated, and an entry equal to the built-in one appears
    // once. A trailing slash still yields "/opt/a/ollama", and an empty PATH adds nothing.
    void looksInTheTableThenTheUsualPlacesThenPath_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("own entry")
            << "/srv/tools/ollama" << "/opt/a:relative/b:/usr/local/bin"
            << QStringList{"/srv/tools/ollama", "/usr/local/bin/ollama", "/opt/homebrew/bin/ollama",
                           "/opt/local/bin/ollama", "/opt/a/ollama"};
        QTest::newRow("built-in entry") << "/usr/local/bin/ollama" << "/opt/a/"
                                        << QStringList{"/usr/local/bin/ollama", "/opt/homebrew/bin/ollama",
                                                       "/opt/local/bin/ollama", "/opt/a/ollama"};
        QTest::newRow("no path") << "/usr/local/bin/ollama" << ""
                                 << QStringList{"/usr/local/bin/ollama", "/opt/homebrew/bin/ollama",
                                                "/opt/local/bin/ollama"};
    }
    void looksInTheTableThenTheUsualPlacesThenPath()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        QFETCH(QStringList, candidates);
        TempHome::overrideEndpoint(Endpoints::ollamaTool, entry);
        qputenv("PATH", path.toUtf8());
        QCOMPARE(OllamaTool::candidates(), candidates);
    }

    // A table entry without a slash is resolved through PATH, and the match becomes the first
    // candidate and the result of find.
    void aBareNameInTheTableIsLookedUpOnPath()
    {
        FakeTools tools;
        const QString tool = tools.add("ollama-nightly").install();
        TempHome::overrideEndpoint(Endpoints::ollamaTool, QStringLiteral("ollama-nightly"));
        QCOMPARE(OllamaTool::candidates().constFirst(), tool);
        QCOMPARE(OllamaTool::find(), tool);
    }

    // The message lists candidates ending in "/ollama" by their directory and shows other entries
    // whole, without repeats. Names are joined with commas and a final "or"; a single candidate
    // gets neither.
    void theFailureNamesThePlacesSearched()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaTool, QStringLiteral("/srv/tools/ollama-0.5"));
        qputenv("PATH", "/nonexistent/a:/usr/local/bin:/nonexistent/b");
        QVERIFY(OllamaTool::find().isEmpty());
        QCOMPARE(OllamaTool::notFoundText(),
                 QStringLiteral("Couldn't find the `ollama` binary at /srv/tools/ollama-0.5, /usr/local/bin, "
                                "/opt/homebrew/bin, /opt/local/bin, /nonexistent/a or /nonexistent/b. "
                                "Is Ollama installed?"));
        QCOMPARE(OllamaTool::notFoundText({"/opt/x/ollama"}),
                 QStringLiteral("Couldn't find the `ollama` binary at /opt/x. Is Ollama installed?"));
    }

    // The brain cards' "Install" with the tool only on PATH: the pull runs.
    void theInstallerRunsTheToolFoundOnPath()
    {
        // The table entry points nowhere, so the pull can only run through the tool on PATH. The
        // 100 GiB free-disk source keeps the disk check from blocking the install, and the final
        // check requires exactly one call: pull with the model name.
        FakeTools tools;
        tools.add("ollama").printLine("success").install();
        TempHome::overrideEndpoint(Endpoints::ollamaTool, QStringLiteral("/nonexistent/ollama"));
        ModelInstallerService installer;
        installer.setFreeDiskSource([] { return std::optional<qint64>(100 * GiB); });
        installer.startInstall(QStringLiteral("qwen2.5:7b"), 1);
        QTRY_VERIFY(installer.installation("qwen2.5:7b").has_value());
        QTRY_COMPARE_WITH_TIMEOUT(installer.installation("qwen2.5:7b")->state, InstallState::complete(), 15000);
        QCOMPARE(tools.calls("ollama"), QList<QStringList>({{"pull", "qwen2.5:7b"}}));
    }
};

DZ_TEST(OllamaToolTest)
#include "tst_OllamaTool.moc"
