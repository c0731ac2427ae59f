/*
 * Tests the skill induction service, which turns each new adapter into a "detected" line and a
 * "promoted" line in a JSON-lines log under the training folder. The adapter is either reported
 * through the installer's observers or entered with manualInduct. Each induction is counted,
 * refreshes the adapter status and, once the notification service has answered GetCapabilities,
 * posts a desktop notice. InductionRig wires a fresh service to a real installer and status, with
 * a stepping clock and a cleared log. Reported adapters are inducted in a task of their own, so
 * those tests poll with QTRY; manualInduct writes, counts and refreshes before it returns. Further
 * tests cover the log's file mode and appending, odd text, failing log writes and notices, and a
 * full scan by the real installer.
 */
#include "FakeNotificationServer.h"

#include "Adapters/AdapterRig.h"

#include "support/FileAssertions.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "Core/AppPaths.h"
#include "Platform/DesktopNotifications.h"
#include "Skills/SkillInductionService.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

QString trainingRoot()
{
    return AppPaths::claudeRoot() + QStringLiteral("/data/lora-train");
}

QString logPath()
{
    return trainingRoot() + QStringLiteral("/skill-induction-log.jsonl");
}

// A clock that moves one second on every reading, from 2025-01-31T09:05:00Z.
SkillInductionService::Clock steppingClock()
{
    // The counter lives on the heap and is shared, so every copy of the returned function advances
    // the same reading: the first call gives the start time, the next one second later, and so on.
    auto seconds = std::make_shared<int>(0);
    return [seconds] { return QDateTime(QDate(2025, 1, 31), QTime(9, 5), Qt::UTC).addSecs((*seconds)++); };
}

// An induction service attached to a real installer and status, its
// authorization answered (or refused) before it returns.
struct InductionRig
{
    AdapterInstallerService installer;
    DesignerAdapterStatusService status;
    std::unique_ptr<SkillInductionService> induction = std::make_unique<SkillInductionService>();

    explicit InductionRig(bool waitForAnswer = true)
    {
        // Only the log goes: an adapter the test laid out stays.
        if (QFileInfo(logPath()).isDir())
            QDir(logPath()).removeRecursively();
        QFile::remove(logPath());
        // The clock is set before any induction, so the first line's stamp is the clock's first
        // reading, as inductionLines expects.
        induction->setClock(steppingClock());
        induction->attach(&installer, &status);
        // Tests that pass false either poll the authorization themselves or do not need it.
        if (waitForAnswer)
            QTest::qWait(300);
    }

    // As the installer tells of a new model: the induction runs in a task of its own.
    void reportOllama(const QString &name, std::optional<qint64> samples, const QString &sourceDir)
    {
        // Calling the observer the installer holds reaches whatever handler attach installed, just
        // as the installer's own calls would.
        installer.ollamaObserver()(InstallRecord{name, QDateTime::currentDateTimeUtc(), sourceDir, std::nullopt, samples, std::nullopt});
    }
    void reportMac(const QString &name, std::optional<qint64> samples, const QString &path)
    {
        installer.macObserver()(MacAdapterRecord{name, std::nullopt, samples, std::nullopt, path, QDateTime::currentDateTimeUtc()});
    }
};

QList<QJsonObject> logLines()
{
    return jsonLines(logPath());
}

} // namespace

class SkillInductionTest : public QObject
{
    Q_OBJECT
private slots:
    void inductionLines_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<qint64>>("samples");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::newRow("installed reviewer") << "ollama" << "dazeror-REVIEWER-v3" << std::optional<qint64>(1200)
                                            << "Reviewer" << "zode1" << "/train/reviewer-v3";
        QTest::newRow("mac builder before companion") << "mac" << "builder-companion-lora" << std::optional<qint64>()
                                                      << "Builder" << "mac" << "/mac/builder";
        QTest::newRow("installed companion") << "ollama" << "Companion-7B" << std::optional<qint64>(40) << "Companion"
                                             << "zode1" << "";
        QTest::newRow("manual") << "manual" << "brand-new" << std::optional<qint64>(5) << "Designer" << "lab"
                                << "/lab/brand-new";
        QTest::newRow("empty name, zero samples") << "manual" << "" << std::optional<qint64>(0) << "Designer" << "mac"
                                                  << "";
        QTest::newRow("huge count") << "ollama" << "x" << std::optional<qint64>(Q_INT64_C(9007199254740991))
                                    << "Designer" << "zode1" << "/x";
    }
    void inductionLines()
    {
        QFETCH(QString, via);
        QFETCH(QString, name);
        QFETCH(std::optional<qint64>, samples);
        QFETCH(QString, agent);
        QFETCH(QString, host);
        QFETCH(QString, path);
        InductionRig rig;
        if (via == QLatin1String("ollama"))
            rig.reportOllama(name, samples, path);
        else if (via == QLatin1String("mac"))
            rig.reportMac(name, samples, path);
        else
            rig.induction->manualInduct(name, samples, host, path);
        // A reported adapter is inducted later, never inside the installer's call.
        if (via != QLatin1String("manual"))
            QVERIFY(!QFileInfo::exists(logPath()));
        // One induction gives two lines, "detected" then "promoted".
        QTRY_COMPARE(logLines().size(), 2);

        const QList<QJsonObject> lines = logLines();
        QCOMPARE(lines.at(0).value("status").toString(), QStringLiteral("detected"));
        QCOMPARE(lines.at(1).value("status").toString(), QStringLiteral("promoted"));
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value("agent").toString(), agent);
            QCOMPARE(line.value("host").toString(), host);
            QCOMPARE(line.value("adapter_path").toString(), path);
            QVERIFY(line.value("adapter_path").isString());
            // When the count is unknown the key is left out altogether, not written as null.
            QCOMPARE(line.contains("sample_count"), samples.has_value());
            if (samples)
                QCOMPARE(line.value("sample_count").toInteger(), *samples);
            // Stamps are UTC to the whole second, with a Z suffix and no fraction.
            QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(line.value("ts").toString()).hasMatch());
        }
        // Reported adapters share one stamp; a manual one stamps each line.
        QCOMPARE(lines.at(0).value("ts") == lines.at(1).value("ts"), via != QLatin1String("manual"));
        // The first line carries the clock's first reading, so nothing read the clock before the
        // induction began.
        QCOMPARE(lines.at(0).value("ts").toString(), QStringLiteral("2025-01-31T09:05:00Z"));
        // Two lines still make a single induction.
        QCOMPARE(rig.induction->inductionsTotal(), 1);
        QVERIFY(rig.induction->lastInductionAt().isValid());
        QCOMPARE(rig.induction->lastError(), QString());
    }

    void agentFromModelName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("agent");
        // Matching ignores case, and the rows set the precedence: reviewer over builder over
        // companion, and Designer for anything else.
        QTest::newRow("any case") << "my-ReViEwEr" << "Reviewer";
        QTest::newRow("reviewer first") << "companion-reviewer-builder" << "Reviewer";
        QTest::newRow("builder before companion") << "companion-builder" << "Builder";
        QTest::newRow("companion") << "COMPANION" << "Companion";
        QTest::newRow("anything else") << "qwen-lora" << "Designer";
    }
    void agentFromModelName()
    {
        QFETCH(QString, name);
        QFETCH(QString, agent);
        // manualInduct writes before it returns, so the last line can be read at once, with no
        // wait for the notification answer.
        InductionRig rig(false);
        rig.induction->manualInduct(name, 1, "mac", "/p");
        QCOMPARE(logLines().constLast().value("agent").toString(), agent);
    }

    // One private file from its first line; later lines only append.
    void logFileGrowsPrivately()
    {
        InductionRig rig(false);
        QVERIFY(!QFileInfo::exists(logPath()));
        rig.induction->manualInduct("a", 1, "mac", "/a");
        // Owner read and write only, already on the file that the first line created.
        QCOMPARE(fileMode(logPath()), 0600);
        const QByteArray first = readFile(logPath());
        rig.reportOllama("b", 2, "/b");
        rig.reportMac("c", 3, "/c");
        QTRY_COMPARE(logLines().size(), 6);
        // The earlier bytes are unchanged, so later inductions append and never rewrite the file.
        QVERIFY(readFile(logPath()).startsWith(first));
        QCOMPARE(fileMode(logPath()), 0600);
        QStringList order;
        for (const QJsonObject &line : logLines())
            order << line.value("adapter_path").toString() + " " + line.value("status").toString();
        QCOMPARE(order, (QStringList{"/a detected", "/a promoted", "/b detected", "/b promoted", "/c detected",
                                     "/c promoted"}));

        // Another writer left its line without a line feed.
        QFile file(logPath());
        QVERIFY(file.open(QIODevice::Append));
        // The outside line ends with no line feed, so the next induction must start its own line
        // rather than run on into this one.
        file.write("{\"outside\":true}");
        file.close();
        rig.induction->manualInduct("d", 4, "mac", "/d");
        const QList<QJsonObject> lines = logLines();
        // Six earlier lines, the outside line, then two for "/d": nine in all, with the outside
        // object parsing on its own at index 6.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(6).value("outside").toBool(), true);
        QCOMPARE(lines.at(7).value("adapter_path").toString(), QStringLiteral("/d"));
    }

    void oddTextGivesOneValidLineEach()
    {
        InductionRig rig(false);
        // Quotes, a backslash, a tab, line breaks, multibyte text and a one-megabyte string must
        // each still give exactly two well-formed JSON lines.
        const QStringList odd{"quote \" backslash \\ tab \t", "new\nline\r\n", "ünïcödé 训练 🎓",
                              QString(1024 * 1024, QChar('m'))};
        for (const QString &text : odd)
            rig.induction->manualInduct(text, 1, text, text);
        const QList<QByteArray> raw = readFile(logPath()).split('\n');
        // Two lines per entry, plus the empty piece after the final line feed: four entries give
        // nine pieces.
        QCOMPARE(raw.size(), 2 * odd.size() + 1);
        QVERIFY(raw.constLast().isEmpty());
        for (int i = 0; i < odd.size(); ++i) {
            // The second entry's embedded line breaks must be escaped, or they would split a
            // record and shift these indexes.
            for (int line : {2 * i, 2 * i + 1}) {
                QJsonParseError error;
                const QJsonObject object = QJsonDocument::fromJson(raw.at(line), &error).object();
                QCOMPARE(error.error, QJsonParseError::NoError);
                QCOMPARE(object.value("adapter_path").toString(), odd.at(i));
                QCOMPARE(object.value("host").toString(), odd.at(i));
            }
        }
    }

    void attachMakesTheLogFolderAndTakesOverTheReports()
    {
        // With the whole root gone, the check below shows that attach creates the training folder
        // itself.
        QDir(AppPaths::claudeRoot()).removeRecursively();
        AdapterInstallerService installer;
        int earlier = 0;
        // These earlier observers must be replaced by attach, not chained, so the counter stays at
        // zero.
        installer.setObservers([&](const InstallRecord &) { ++earlier; }, [&](const MacAdapterRecord &) { ++earlier; });
        DesignerAdapterStatusService status;
        SkillInductionService induction;
        induction.attach(&installer, &status);
        QCOMPARE(induction.installer(), &installer);
        QCOMPARE(induction.status(), &status);
        QVERIFY(QFileInfo(trainingRoot()).isDir());
        // A folder that attach creates is private to the owner.
        QCOMPARE(fileMode(trainingRoot()), 0700);
        // Records with every field left default still count as one induction each.
        installer.ollamaObserver()(InstallRecord{});
        installer.macObserver()(MacAdapterRecord{});
        QTRY_COMPARE(induction.inductionsTotal(), 2);
        QCOMPARE(earlier, 0);

        // A folder that is already there keeps its mode.
        QVERIFY(QFile::setPermissions(trainingRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                          | QFileDevice::ExeGroup));
        SkillInductionService again;
        again.attach(&installer, &status);
        QCOMPARE(fileMode(trainingRoot()), 0750);
    }

    // Counters, then one refresh of the status; nothing fails without it.
    void countersAndStatusRefresh()
    {
        InductionRig rig(false);
        // The spy counts refreshes, and the handler below records what the log and the counter
        // held at the moment of each one.
        QSignalSpy refreshed(&rig.status, &DesignerAdapterStatusService::statusChanged);
        StatusOrder order;
        connect(&rig.status, &DesignerAdapterStatusService::statusChanged, this,
                [&] { order.linesAtRefresh = int(logLines().size()); order.totalAtRefresh = rig.induction->inductionsTotal(); });
        rig.induction->manualInduct("a", 1, "mac", "/a");
        QCOMPARE(refreshed.size(), 1);
        // At the refresh both lines are written and the total is raised, so the refresh comes
        // last.
        QCOMPARE(order.linesAtRefresh, 2);
        QCOMPARE(order.totalAtRefresh, 1);
        rig.reportOllama("b", 1, "/b");
        QTRY_COMPARE(rig.induction->inductionsTotal(), 2);
        // A reported induction also refreshes exactly once.
        QCOMPARE(refreshed.size(), 2);

        SkillInductionService alone;
        alone.setClock(steppingClock());
        // Without an installer or a status, a manual induction still counts and stamps.
        alone.attach(nullptr, nullptr);
        alone.manualInduct("c", 1, "mac", "/c");
        QCOMPARE(alone.inductionsTotal(), 1);
        // The two lines use the clock's first two readings, so the induction time is the third,
        // two seconds after the start.
        QCOMPARE(alone.lastInductionAt(), QDateTime(QDate(2025, 1, 31), QTime(9, 5, 2), Qt::UTC));
    }

    void unwritableLogStillCountsAndRefreshes()
    {
        InductionRig rig(false);
        // A directory at the log path makes the append fail without any change of permissions.
        QVERIFY(QDir().mkpath(logPath()));
        QSignalSpy refreshed(&rig.status, &DesignerAdapterStatusService::statusChanged);
        rig.induction->manualInduct("a", 1, "mac", "/a");
        QVERIFY2(rig.induction->lastError().startsWith("induction log append: "), qPrintable(rig.induction->lastError()));
        QVERIFY(rig.induction->lastError().size() > QStringLiteral("induction log append: ").size());
        // The failed append stops neither the count nor the refresh.
        QCOMPARE(rig.induction->inductionsTotal(), 1);
        QCOMPARE(refreshed.size(), 1);
        QVERIFY(QFileInfo(logPath()).isDir());
    }

    void noticesThroughTheNotificationService()
    {
        FakeNotificationServer server;
        QVERIFY(server.registered);
        InductionRig rig(false);
        // The service makes the capability query on its own after the rig is built, and only once.
        QTRY_VERIFY(rig.induction->notificationsAuthorized());
        QCOMPARE(server.capabilityCalls, 1);

        rig.reportOllama("dazeror-designer-v2", 1200, "/d");
        QTRY_COMPARE(server.notes.size(), 1);
        const FakeNotificationServer::Note note = server.notes.constFirst();
        QCOMPARE(note.summary, QStringLiteral("🎓 New skill ready"));
        // The body gives the agent picked from the name, the sample count and the host;
        // installer-reported adapters show host zode1.
        QCOMPARE(note.body, QStringLiteral("Designer trained on 1200 pairs (zode1)"));
        QCOMPARE(note.replacesId, 0u);
        QVERIFY(note.actions.isEmpty());
        QCOMPARE(note.hints.value("sound-name").toString(), QStringLiteral("message-new-instant"));
        // An expiry of -1 leaves the timeout to the server.
        QCOMPARE(note.expireTimeout, -1);
        QVERIFY(!note.appName.isEmpty());

        rig.reportMac("builder-companion-lora", std::nullopt, "/m");
        QTRY_COMPARE(server.notes.size(), 2);
        // An unknown sample count shows as "?", and mac-reported adapters show host mac.
        QCOMPARE(server.notes.at(1).body, QStringLiteral("Builder trained on ? pairs (mac)"));
        QCOMPARE(rig.induction->lastError(), QString());

        server.failWith = QStringLiteral("too many notices");
        rig.induction->manualInduct("x", 1, "mac", "/x");
        // A notice refused by the server shows up in lastError behind the "notification post: "
        // prefix.
        QTRY_COMPARE(rig.induction->lastError(), QStringLiteral("notification post: too many notices"));
        QCOMPARE(server.notes.size(), 3);
        // The refused notice leaves the log whole: three inductions, six lines.
        QCOMPARE(logLines().size(), 6);
    }

    void markupServersGetAnEscapedBody()
    {
        FakeNotificationServer server;
        // Advertising body-markup makes the service escape <, > and & from the host before it goes
        // into the body.
        server.capabilities << QStringLiteral("body-markup");
        InductionRig rig(false);
        QTRY_VERIFY(rig.induction->notificationsAuthorized());
        rig.induction->manualInduct("x", 1, "<b>lab & co</b>", "/x");
        QTRY_COMPARE(server.notes.size(), 1);
        QCOMPARE(server.notes.constFirst().body, QStringLiteral("Designer trained on 1 pairs (&lt;b&gt;lab &amp; co&lt;/b&gt;)"));
    }

    // Before the answer nothing is sent; a late answer only opens the way.
    void noNoticeBeforeTheAnswer()
    {
        FakeNotificationServer server;
        server.holdCapabilities = true;
        InductionRig rig(false);
        // The capability call has arrived and sits unanswered.
        QTRY_COMPARE(server.capabilityCalls, 1);
        rig.induction->manualInduct("a", 1, "mac", "/a");
        QCOMPARE(rig.induction->inductionsTotal(), 1);
        QCOMPARE(logLines().size(), 2);
        // Time enough for a notice to arrive if one were going to be sent.
        QTest::qWait(300);
        QVERIFY(server.notes.isEmpty());
        server.releaseCapabilities();
        QTRY_VERIFY(rig.induction->notificationsAuthorized());
        // The notice skipped while waiting is not sent later; only new inductions get one.
        QVERIFY(server.notes.isEmpty());
        rig.induction->manualInduct("b", 1, "mac", "/b");
        QTRY_COMPARE(server.notes.size(), 1);
    }

    void withoutANotificationService()
    {
        InductionRig rig(false);
        // A longer wait than the rig's own gives the query every chance to settle; with no service
        // on the bus, authorization stays off.
        QTest::qWait(1000);
        QVERIFY(!rig.induction->notificationsAuthorized());
        rig.reportOllama("a", 1, "/a");
        QTRY_COMPARE(rig.induction->inductionsTotal(), 1);
        QCOMPARE(logLines().size(), 2);
        // A missing notification service is not recorded as an error.
        QCOMPARE(rig.induction->lastError(), QString());
    }

    void reportsAfterTheServiceIsGone()
    {
        InductionRig rig(false);
        // This report is queued in its own task, and destroying the service before that task runs
        // must drop it.
        rig.reportOllama("queued", 1, "/q");
        rig.induction.reset();
        // These calls reach the observers that the destroyed service installed, and must write
        // nothing.
        rig.reportOllama("later", 1, "/l");
        rig.reportMac("later", 1, "/l");
        QTest::qWait(200);
        // Not even the queued report wrote a line.
        QVERIFY(!QFileInfo::exists(logPath()));
    }

    // The real installer finds a new adapter folder and creates it with a fake `ollama`.
    void scanToNotice()
    {
        FakeNotificationServer server;
        AdapterRig adapters;
        // The manifest supplies the model name that picks the agent and the count the notice
        // shows.
        QJsonObject manifest{{"model_name", "dazeror-designer-v7"}, {"sample_count", 64}};
        AdapterRig::writeOllamaAdapter(QStringLiteral("designer-v7"), manifest);
        adapters.installOllama();
        InductionRig rig(false);
        QTRY_VERIFY(rig.induction->notificationsAuthorized());
        // The induction service is already attached, and the installer now gets the profile store
        // it scans.
        rig.installer.attach(&adapters.profileStore, nullptr);
        adapters.setLearning(true);
        QCoro::waitFor(rig.installer.scanOnce());
        QTRY_COMPARE(logLines().size(), 2);
        QCOMPARE(logLines().constFirst().value("host").toString(), QStringLiteral("zode1"));
        QCOMPARE(logLines().constFirst().value("adapter_path").toString(), AdapterRig::ollamaDir("designer-v7"));
        QTRY_COMPARE(server.notes.size(), 1);
        QCOMPARE(server.notes.constFirst().body, QStringLiteral("Designer trained on 64 pairs (zode1)"));
        // A repeated report would show up during this wait; a single notice and a single induction
        // show the adapter was handled once.
        QTest::qWait(300);
        QCOMPARE(server.notes.size(), 1);
        QCOMPARE(rig.induction->inductionsTotal(), 1);
    }

private:
    // Filled by the statusChanged handler; -1 means the refresh never fired.
    struct StatusOrder
    {
        int linesAtRefresh = -1;
        int totalAtRefresh = -1;
    };
};

DZ_TEST(SkillInductionTest)
#include "tst_SkillInduction.moc"
