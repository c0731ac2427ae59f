#include "support/TestMain.h"

#include "SetupRig.h"

#include "Lanes/FakeSystemLanguageModel.h"

#include "Core/LaneIds.h"
#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace SetupTesting;

namespace {

// A view model with the real services behind it, as one page makes it.
struct PageRig
{
    explicit PageRig(SetupServices &services, const RecordingKeyStore &keys, bool appear = true)
        : page(std::make_unique<SetupViewModel>())
    {
        services.attach(*page);
        page->setKeyStore(keys.store());
        if (appear)
            page->appear();
    }

    bool finished(int timeoutMs = 30000) const
    {
        return QTest::qWaitFor([this] { return page->onAppearFinished(); }, timeoutMs);
    }

    std::unique_ptr<SetupViewModel> page;
};


} // namespace

class SetupOnAppearTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { forgetPageKeys(); QFile::remove(ProfileStore::profilePath()); }
    void cleanup() { forgetPageKeys(); }

    // Four key reads in field order, then Ollama, then LM Studio only once
    // Ollama has answered; then the counts.
    void runsItsStepsInOrder()
    {
        auto log = std::make_shared<EventLog>();
        SetupServices services(log, [](FakeHttpServer::Route &tags) {
            tags.respond(200, ollamaTags({"qwen2.5:7b", "llama3.2:3b", "kimi:1t-cloud"})).after(std::chrono::milliseconds(400));
        });
        RecordingKeyStore keys(log);
        QElapsedTimer clock;
        qint64 lmStudioAskedAt = -1;
        QObject::connect(&services.lmStudio, &FakeHttpServer::requestReceived, &services.lmStudio,
                         [&] { lmStudioAskedAt = clock.elapsed(); });
        clock.start();
        PageRig rig(services, keys);
        QVERIFY(rig.finished());

        QStringList events = log->events();
        events.removeIf([](const QString &event) { return event.startsWith("ollama") && event != "ollama /api/tags"; });
        QCOMPARE(events.mid(0, 6), (QStringList{"get frontier.anthropic", "get frontier.openai", "get frontier.google",
                                                 "get frontier.elevenlabs", "ollama /api/tags", "lmstudio /v1/models"}));
        QVERIFY2(lmStudioAskedAt >= 400, qPrintable(QString::number(lmStudioAskedAt)));
        // The three listed and the catalog's known cloud names, all under this machine.
        QCOMPARE(rig.page->probedLocal(), int(3 + OllamaCatalogService::knownCloudModels().size()));
        // The catalog files cloud names under the daemon that lists them.
        QCOMPARE(rig.page->probedFreeCloud(), false);
    }

    void continueGate_data()
    {
        QTest::addColumn<QVariant>("before"); // null: no profile file
        QTest::addColumn<QJsonObject>("lanesAfter");
        QTest::addColumn<bool>("openWhileAwaiting");
        QTest::addColumn<bool>("openAfter");

        QTest::newRow("no profile") << QVariant() << QJsonObject() << false << false;
        QTest::newRow("new profile") << QVariant(QJsonObject{}) << QJsonObject{{"personalize", true}} << false << true;
        QTest::newRow("personalize off") << QVariant(QJsonObject{{"personalize", false}})
                                         << QJsonObject{{"personalize", false}} << false << false;
        QTest::newRow("personalize off, o-learning on")
            << QVariant(QJsonObject{{"personalize", false}, {"o-learning", true}})
            << QJsonObject{{"personalize", false}, {"o-learning", true}} << true << true;
        QTest::newRow("local on") << QVariant(QJsonObject{{"local", true}})
                                  << QJsonObject{{"local", true}, {"personalize", true}} << true << true;
    }

    // On a real profile file: the gate while both refreshes are awaited and
    // after the task has ended.
    void continueGate()
    {
        QFETCH(QVariant, before);
        QFETCH(QJsonObject, lanesAfter);
        QFETCH(bool, openWhileAwaiting);
        QFETCH(bool, openAfter);
        if (before.isValid())
            writeProfileFile(profileWithLanes(before.toJsonObject()));

        SetupServices services;
        services.lmStudio.on("GET", "/v1/models").respond(200, R"({"data":[]})").after(std::chrono::milliseconds(600));
        RecordingKeyStore keys;
        PageRig rig(services, keys);
        QVERIFY(services.lmStudio.waitForRequests(1, std::chrono::seconds(20)));
        QCOMPARE(rig.page->canContinue(), openWhileAwaiting);
        QVERIFY(!rig.page->onAppearFinished());
        QVERIFY(rig.finished());
        QCOMPARE(rig.page->canContinue(), openAfter);
        if (before.isValid())
            QCOMPARE(profileFile().value("connectedLanes").toObject(), lanesAfter);
        else
            QVERIFY(!QFile::exists(ProfileStore::profilePath()));
    }

    void powerPersonaOpensAdvanced_data()
    {
        QTest::addColumn<QString>("persona");
        QTest::addColumn<bool>("open");
        QTest::newRow("power") << "power" << true;
        QTest::newRow("explorer") << "explorer" << false;
        QTest::newRow("none") << "" << false;
    }

    void powerPersonaOpensAdvanced()
    {
        QFETCH(QString, persona);
        QFETCH(bool, open);
        writeProfileFile(profileWithLanes({}, persona));
        SetupServices services;
        RecordingKeyStore keys;
        for (int presentation = 0; presentation < 2; ++presentation) {
            PageRig rig(services, keys);
            QVERIFY(!rig.page->showAdvanced());
            QVERIFY(rig.finished());
            QCOMPARE(rig.page->showAdvanced(), open);
        }
    }

    // Garbage from both catalogs: the task ends with nothing counted.
    void catalogsThatAnswerGarbage()
    {
        SetupServices services(std::make_shared<EventLog>(),
                               [](FakeHttpServer::Route &tags) { tags.garbage("\x01\x02not http"); });
        services.lmStudio.on("GET", "/v1/models").respond(200, "{\"data\": 7}");
        RecordingKeyStore keys;
        PageRig rig(services, keys);
        QVERIFY(rig.finished(60000));
        QCOMPARE(rig.page->probedLocal(), 0);
        QCOMPARE(rig.page->probedFreeCloud(), false);
    }

    // A catalog that never answers: the task waits for the catalog's own
    // deadline while the event loop keeps running.
    void catalogThatNeverAnswers()
    {
        SetupServices services(std::make_shared<EventLog>(), [](FakeHttpServer::Route &tags) { tags.neverAnswer(); });
        RecordingKeyStore keys;
        PageRig rig(services, keys);
        QElapsedTimer clock;
        clock.start();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(50);
        QVERIFY(rig.finished(60000));
        QVERIFY(clock.elapsed() >= 4000);
        QVERIFY2(ticks >= clock.elapsed() / 50 / 5, qPrintable(QString::number(ticks)));
        QCOMPARE(rig.page->probedLocal(), 0);
    }

    // The page goes while the refreshes are awaited: the task still ends and
    // a new profile still gets "personalize".
    void pageClosedWhileAwaiting()
    {
        writeProfileFile(profileWithLanes({}));
        SetupServices services(std::make_shared<EventLog>(), [](FakeHttpServer::Route &tags) {
            tags.respond(200, ollamaTags({"a:1b"})).after(std::chrono::milliseconds(300));
        });
        RecordingKeyStore keys;
        {
            PageRig rig(services, keys);
            QVERIFY(services.ollama.waitForRequests(1));
        }
        QTRY_VERIFY_WITH_TIMEOUT(services.lmStudio.requests().size() == 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(profileFile().value("connectedLanes").toObject(), (QJsonObject{{"personalize", true}}), 20000);
    }
};

class SetupKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { forgetPageKeys(); }
    void cleanup() { forgetPageKeys(); }

    // Character by character and Return: one write per change and one for
    // Return, each finished before the next key.
    void typedKeyIsWrittenAtEveryChange()
    {
        SetupServices services;
        RecordingKeyStore keys;
        PageRig rig(services, keys);
        QVERIFY(rig.finished());
        QString text;
        for (const QChar c : QStringLiteral("sk-abc")) {
            text += c;
            const int before = int(keys.writes("frontier.anthropic").size());
            rig.page->editKey("frontier.anthropic", text);
            QTRY_COMPARE(keys.writes("frontier.anthropic").size(), before + 1);
        }
        rig.page->submitKey("frontier.anthropic");
        QVERIFY(keysSettled());
        const QStringList writes = keys.writes("frontier.anthropic");
        QCOMPARE(writes.size(), 7);
        QCOMPARE(writes.at(5), writes.at(6));
        QCOMPARE(writes.first(), QStringLiteral("set frontier.anthropic=s"));
        QCOMPARE(storedBytes("frontier.anthropic"), std::optional<QByteArray>("sk-abc"));
    }

    void commitRules_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // null: no item
        QTest::newRow("padded openai key kept as typed") << "frontier.openai" << "  sk-x \n" << QVariant("  sk-x \n");
        QTest::newRow("blank anthropic") << "frontier.anthropic" << "   " << QVariant();
        QTest::newRow("10 KB") << "frontier.google" << QString(10240, QLatin1Char('k')) << QVariant(QString(10240, QLatin1Char('k')));
        QTest::newRow("emoji, controls, right to left")
            << "frontier.google" << QString::fromUtf8("🔑\x01\t\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d") << QVariant(QString::fromUtf8("🔑\x01\t\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"));
        // The voice key alone is stored trimmed.
        QTest::newRow("padded elevenlabs key trimmed") << "frontier.elevenlabs" << " el-1 \n" << QVariant("el-1");
        QTest::newRow("blank elevenlabs") << "frontier.elevenlabs" << " \t\n" << QVariant();
    }

    void commitRules()
    {
        QFETCH(QString, account);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        SetupServices services;
        RecordingKeyStore keys;
        int voicePicks = 0;
        SeamsScope seams;
        seams->refreshVoicePick = [&] { ++voicePicks; };
        PageRig rig(services, keys);
        QVERIFY(rig.finished());
        rig.page->editKey(account, typed);
        QVERIFY(keysSettled());
        if (stored.isValid())
            QCOMPARE(storedBytes(account), std::optional<QByteArray>(stored.toString().toUtf8()));
        else
            QVERIFY(!storedBytes(account));
        QVERIFY(keys.calls().filter(QRegularExpression("^set .*=$")).isEmpty());
        // Each cloud voice follows its key.
        QCOMPARE(voicePicks, account == "frontier.openai" || account == "frontier.elevenlabs" ? 1 : 0);
    }

    // Clearing a stored key deletes its item; the lane flag stays as it was.
    void clearingDeletesTheItemAndKeepsTheFlag()
    {
        writeProfileFile(profileWithLanes({{"frontier", true}}));
        QVERIFY(KeychainHelper::set("AIza-1", "frontier.google"));
        SetupServices services;
        RecordingKeyStore keys;
        PageRig rig(services, keys);
        QVERIFY(rig.finished());
        QCOMPARE(rig.page->googleKey(), QStringLiteral("AIza-1"));
        rig.page->editKey("frontier.google", "");
        QVERIFY(keysSettled());
        QVERIFY(!storedBytes("frontier.google"));
        QCOMPARE(keys.writes("frontier.google").last(), QStringLiteral("delete frontier.google"));
        QVERIFY(rig.page->isLaneConnected(LaneIds::frontier));
        rig.page->setLane(LaneIds::frontier, false);
        QVERIFY(KeychainHelper::set("AIza-2", "frontier.google"));
        QCOMPARE(KeychainHelper::get("frontier.google"), std::optional<QString>("AIza-2"));
    }

    // What the page does with what is already stored.
    void loadedKeys()
    {
        QVERIFY(KeychainHelper::set("k1", "frontier.openai"));
        QVERIFY(storeBytes("frontier.google", QByteArray()));
        QVERIFY(storeBytes("frontier.anthropic", QByteArray("\xFF\xFE")));
        SetupServices services;
        RecordingKeyStore keys;
        int voicePicks = 0;
        SeamsScope seams;
        seams->refreshVoicePick = [&] { ++voicePicks; };
        PageRig rig(services, keys);
        QVERIFY(rig.finished());
        QVERIFY(keysSettled());
        QCOMPARE(rig.page->openAIKey(), QStringLiteral("k1"));
        QCOMPARE(rig.page->anthropicKey(), QString());
        QCOMPARE(rig.page->googleKey(), QString());
        QCOMPARE(rig.page->elevenLabsKey(), QString());
        QCOMPARE(keys.writes("frontier.openai"), QStringList{"set frontier.openai=k1"});
        QCOMPARE(voicePicks, 1);
        // Nothing is written back over an empty, a missing or an unreadable item.
        QVERIFY(keys.writes("frontier.google").isEmpty());
        QVERIFY(keys.writes("frontier.anthropic").isEmpty());
        QVERIFY(keys.writes("frontier.elevenlabs").isEmpty());
        QCOMPARE(storedBytes("frontier.google"), std::optional<QByteArray>(QByteArray()));
        QCOMPARE(storedBytes("frontier.anthropic"), std::optional<QByteArray>("\xFF\xFE"));
        // The first edit replaces the unreadable item.
        rig.page->editKey("frontier.anthropic", "sk-ant-2");
        QVERIFY(keysSettled());
        QCOMPARE(storedBytes("frontier.anthropic"), std::optional<QByteArray>("sk-ant-2"));
    }

    // A slow keyring: the page answers at once, and a key that loads after
    // the user typed one neither shows nor is written back.
    void lateLoadNeverReplacesTyping()
    {
        QVERIFY(KeychainHelper::set("old-key", "frontier.openai"));
        SetupServices services;
        RecordingKeyStore keys;
        keys.setReadDelay(std::chrono::milliseconds(500));
        QElapsedTimer clock;
        clock.start();
        PageRig rig(services, keys);
        QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
        rig.page->editKey("frontier.openai", "new-key");
        QVERIFY(rig.finished());
        QVERIFY(keysSettled());
        QCOMPARE(rig.page->openAIKey(), QStringLiteral("new-key"));
        QCOMPARE(keys.writes("frontier.openai"), QStringList{"set frontier.openai=new-key"});
        QCOMPARE(storedBytes("frontier.openai"), std::optional<QByteArray>("new-key"));
    }

    // A burst of keystrokes ends with the last text, in fewer writes than
    // changes when the keyring is slower than the typing.
    void burstEndsWithTheLastText()
    {
        SetupServices services;
        RecordingKeyStore keys;
        PageRig rig(services, keys);
        QVERIFY(rig.finished());
        QString text;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 200; ++i) {
            text += QChar(u'a' + i % 26);
            rig.page->editKey("frontier.google", text);
        }
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(keysSettled());
        QCOMPARE(storedBytes("frontier.google"), std::optional<QByteArray>(text.toUtf8()));
        QCOMPARE(keys.writes("frontier.google").last(), "set frontier.google=" + text);
        QVERIFY(keys.writes("frontier.google").size() <= 200);
    }

    // Writes that fail raise the warning; the next one that works clears it.
    void failedWritesRaiseTheWarning()
    {
        SetupServices services;
        RecordingKeyStore keys;
        PageRig rig(services, keys);
        QVERIFY(rig.finished());
        QSignalSpy warnings(rig.page.get(), &SetupViewModel::keysNotSavedChanged);
        keys.setFailWrites(true);
        rig.page->editKey("frontier.anthropic", "sk-ant-1");
        QTRY_VERIFY(rig.page->keysNotSaved());
        QCOMPARE(rig.page->anthropicKey(), QStringLiteral("sk-ant-1"));
        keys.setFailWrites(false);
        rig.page->editKey("frontier.anthropic", "sk-ant-12");
        QTRY_VERIFY(!rig.page->keysNotSaved());
        QCOMPARE(warnings.size(), 2);
    }
};

class SetupStateTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { QFile::remove(ProfileStore::profilePath()); }

    void startsFromTheInitialValues()
    {
        SetupViewModel page;
        QCOMPARE(page.anthropicKey(), QString());
        QCOMPARE(page.openAIKey(), QString());
        QCOMPARE(page.googleKey(), QString());
        QCOMPARE(page.elevenLabsKey(), QString());
        QCOMPARE(page.probedLocal(), 0);
        QCOMPARE(page.probedFreeCloud(), false);
        QCOMPARE(page.cloudProbeState().kind, CloudProbeState::Kind::unknown);
        QCOMPARE(page.focusedAuthRequirement(), QString());
        QCOMPARE(page.manifestURLDraft(), QString());
        QCOMPARE(page.showManifestURLEditor(), false);
        QCOMPARE(page.localBrainNameDraft(), QString());
        QCOMPARE(page.showAdvanced(), false);
        QVERIFY(!page.showSoulDashboardFor());
        QCOMPARE(page.canContinue(), false);
        QCOMPARE(page.keysNotSaved(), false);
    }

    // The switch reads false without a profile or an entry; on and off keep
    // the key; no keyring call.
    void laneSwitch()
    {
        SetupServices services;
        RecordingKeyStore keys;
        PageRig rig(services, keys, false);
        QCOMPARE(rig.page->isLaneConnected(LaneIds::local), false);
        rig.page->setLane(LaneIds::local, true);
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));

        services.profiles->createProfile("ann@example.org", QString());
        QCOMPARE(rig.page->isLaneConnected(LaneIds::local), false);
        QSignalSpy lanes(rig.page.get(), &SetupViewModel::connectedLanesChanged);
        rig.page->setLane(LaneIds::local, true);
        QCOMPARE(profileFile().value("connectedLanes").toObject(), (QJsonObject{{"local", true}}));
        QVERIFY(rig.page->isLaneConnected(LaneIds::local));
        QVERIFY(rig.page->canContinue());
        rig.page->setLane(LaneIds::local, false);
        QCOMPARE(profileFile().value("connectedLanes").toObject(), (QJsonObject{{"local", false}}));
        QVERIFY(!rig.page->canContinue());
        QCOMPARE(lanes.size(), 2);
        QVERIFY(keys.calls().isEmpty());
    }

    void continueMarksSetupDone()
    {
        writeProfileFile(profileWithLanes({{"free", true}}));
        SetupServices services;
        RecordingKeyStore keys;
        PageRig rig(services, keys, false);
        QVERIFY(rig.page->canContinue());
        rig.page->pressContinue();
        QCOMPARE(profileFile().value("didSeeSetup").toBool(), true);
        // Again, as the drawer does: still true, saved again.
        rig.page->pressContinue();
        QCOMPARE(profileFile().value("didSeeSetup").toBool(), true);
    }

    // A folder the store cannot write: the flag holds in memory and the
    // store says why, and nothing breaks.
    void continueWithAnUnwritableFolder()
    {
        writeProfileFile(profileWithLanes({{"free", true}}));
        SetupServices services;
        RecordingKeyStore keys;
        PageRig rig(services, keys, false);
        // A folder where the file was: no save can replace it, even as root.
        QVERIFY(QFile::remove(ProfileStore::profilePath()));
        QVERIFY(QDir().mkpath(ProfileStore::profilePath()));
        rig.page->pressContinue();
        QVERIFY(services.profiles->profile()->didSeeSetup);
        QVERIFY(services.profiles->lastError().value_or(QString()).startsWith("profile save failed: "));
        QVERIFY(QDir().rmdir(ProfileStore::profilePath()));
    }

    void soulDashboardValue()
    {
        SetupViewModel page;
        QSignalSpy changed(&page, &SetupViewModel::showSoulDashboardForChanged);
        page.setProperty("showSoulDashboardFor", "designer");
        QCOMPARE(page.showSoulDashboardFor(), std::optional<QString>("designer"));
        page.dismissSoulDashboard();
        QCOMPARE(page.property("showSoulDashboardFor"), QVariant());
        page.setProperty("showSoulDashboardFor", 12);
        QCOMPARE(changed.size(), 2);
    }

    void onDeviceModelRow_data()
    {
        QTest::addColumn<QString>("unsupported");
        QTest::addColumn<int>("availability"); // -1 available, else a reason
        QTest::addColumn<QString>("modelInUse");
        QTest::addColumn<bool>("probe");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("text");
        using Reason = SystemLanguageModel::UnavailableReason;
        const QString notHere = "On-device model is not available on this machine.";
        QTest::newRow("available") << "" << -1 << "" << true << "circle.fill" << "success"
                                   << "On-device model detected — your Companion uses it automatically.";
        QTest::newRow("a model in use")
            << "" << -1 << "qwen2.5:3b via this machine's Ollama" << true << "circle.fill" << "success"
            << "On-device model: qwen2.5:3b via this machine's Ollama — your Companion uses it automatically.";
        QTest::newRow("no local server")
            << "" << int(Reason::NoLocalModelServer) << "" << true << "circle.fill" << "yellow"
            << "On-device model unavailable. No local model server is answering — start Ollama.";
        QTest::newRow("no chat model")
            << "" << int(Reason::NoChatModelInstalled) << "" << true << "circle.fill" << "yellow"
            << "On-device model unavailable. No local chat model — install one from Browse free models";
        QTest::newRow("named model missing")
            << "" << int(Reason::NamedModelNotInstalled) << "" << true << "circle.fill" << "yellow"
            << "On-device model unavailable. The onDeviceModel entry names no local model of this machine's "
               "Ollama — install it, e.g. from Browse free models, or name another.";
        QTest::newRow("not enabled")
            << "" << int(Reason::AppleIntelligenceNotEnabled) << "" << true << "circle.fill" << "yellow"
            << "On-device model available but disabled. Turn it on in the system's settings.";
        QTest::newRow("model not ready") << "" << int(Reason::ModelNotReady) << "" << true
                                         << "arrow.triangle.2.circlepath" << "blue"
                                         << "On-device model is getting ready — check back shortly.";
        QTest::newRow("device not eligible") << "" << int(Reason::DeviceNotEligible) << "" << true << "info.circle"
                                             << "textSecondary" << notHere;
        QTest::newRow("unknown") << "" << -1 << "" << false << "info.circle" << "textSecondary" << notHere;
        QTest::newRow("no framework") << "no framework" << -1 << "" << true << "info.circle" << "textSecondary"
                                      << notHere;
    }

    void onDeviceModelRow()
    {
        QFETCH(QString, unsupported);
        QFETCH(int, availability);
        QFETCH(QString, modelInUse);
        QFETCH(bool, probe);
        QFETCH(QString, icon);
        QFETCH(QString, colour);
        QFETCH(QString, text);
        auto model = FakeSystemLanguageModel::make();
        model->unsupportedReason = unsupported;
        model->model = modelInUse;
        model->modelAvailability = availability < 0 ? SystemLanguageModel::Availability::available()
                                                    : SystemLanguageModel::Availability::unavailable(
                                                          SystemLanguageModel::UnavailableReason(availability));
        AppleIntelligenceService service(model);
        SetupViewModel page;
        page.setAppleIntelligence(&service);
        QSignalSpy changed(&page, &SetupViewModel::appleStatusChanged);
        if (probe)
            service.probeAvailability();
        QCOMPARE(page.appleStatusIcon(), icon);
        QCOMPARE(page.appleStatusColourRole(), colour);
        QCOMPARE(page.appleStatusText(), text);
        QCOMPARE(changed.isEmpty(), !probe);

        // A new model in use reaches the row without a change of availability.
        if (colour == QLatin1String("success")) {
            model->model = QStringLiteral("llama3.2:1b via this machine's Ollama");
            service.probeAvailability();
            QCOMPARE(page.appleStatusText(),
                     QStringLiteral("On-device model: llama3.2:1b via this machine's Ollama — your Companion uses "
                                    "it automatically."));
        }
    }

    // The page's focus listens from its creation; rubbish is ignored.
    void focusRequests()
    {
        SeamsScope seams;
        seams->focusClearDelay = std::chrono::milliseconds(300);
        SetupViewModel page;
        NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", "groqKey"}});
        QVERIFY(page.isFlashing("frontier"));
        QCOMPARE(page.focusedAuthRequirement(), QStringLiteral("groqKey"));
        QTRY_COMPARE(page.focusedAuthRequirement(), QString());

        QSignalSpy scrolls(page.focus(), &SetupFocus::scrollRequested);
        NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", 7}});
        NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", QString(1 << 20, 'x')}});
        NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", QStringList{"lmstudio"}}});
        QVERIFY(scrolls.isEmpty());
        const QStringList burst{"lmstudio", "groqKey", "ollamaCloudSignin"};
        for (int i = 0; i < 100; ++i)
            NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", burst.at(i % 3)}});
        QCOMPARE(page.focusedAuthRequirement(), QStringLiteral("lmstudio"));
        QCOMPARE(scrolls.last().first().toString(), QStringLiteral("anchor.local"));
        QTRY_COMPARE(page.focusedAuthRequirement(), QString());
    }
};

DZ_TEST(SetupOnAppearTest)
DZ_TEST(SetupKeysTest)
DZ_TEST(SetupStateTest)
#include "tst_SetupViewModel.moc"
