#include "support/Contrast.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "SetupPage.h"
#include "SetupRig.h"
#include "VoiceOutput/VoiceFakes.h"

#include "Core/Colours.h"

#include <QFile>

#include <QCoro/QCoroSignal>

using namespace SetupTesting;

namespace {

const SystemVoice ava{QStringLiteral("v-ava"), QStringLiteral("Ava"), QStringLiteral("en-US"),
                      SystemVoice::Quality::Premium, true};

// A Personal Voice whose access stays pending until the test lets it through.
class GatedPersonalVoice : public QObject, public PersonalVoiceProvider
{
    Q_OBJECT
public:
    int requests = 0;

    QCoro::Task<Authorization> requestAuthorization() override
    {
        ++requests;
        if (!m_open)
            co_await qCoro(this, &GatedPersonalVoice::opened);
        co_return Authorization::Authorized;
    }
    std::optional<SystemVoice> personalVoice() override { return ava; }
    void open()
    {
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool m_open = false;
};



} // namespace

// The voice quality section at the top of the frontier card, over the real
// keyring, the real profile store and the voice output (real, or over a
// Personal Voice of the test's own, which Linux does not have).
class VoiceQualityTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SetupServices> m_services;

    VoiceOutputService &voice() { return *m_services->voiceOutput; }
    ProfileStore &profiles() { return *m_services->profiles; }

    void loadProfile(bool present)
    {
        QFile::remove(ProfileStore::profilePath());
        if (present)
            writeProfileFile({{"email", "ann@example.org"}});
        profiles().load();
    }

    static QString text(PageScene &page, const char *name) { return page.find(name)->property("text").toString(); }
    static QQuickItem *below(PageScene &page, const char *card, const char *name)
    {
        return QmlScene::itemBelow(page.find(card), name);
    }
    static QColor colourOf(QQuickItem *item) { return item->property("color").value<QColor>(); }
    static const ColourGroup &palette() { return *Colours::shared().light(); }
    static QColor badgeOutline(QQuickItem *badge)
    {
        return badge->property("border").value<QObject *>()->property("color").value<QColor>();
    }

private slots:
    void initTestCase()
    {
        m_services = exposedPageServices();
        m_services->addVoiceOutput();
    }
    void cleanupTestCase() { m_services.reset(); }
    void init()
    {
        forgetPageKeys();
        loadProfile(true);
        voice().refreshVoicePick();
    }
    void cleanup()
    {
        forgetPageKeys();
        QmlEnvironment::expose(voice(), "VoiceOutputService");
    }

    // The section's frame: title, tier line, the Personal Voice card and the
    // three tier cards side by side, 8 apart.
    void layout()
    {
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QQuickItem *section = page.find("voiceQualitySection");
        QCOMPARE(section->parentItem()->childItems().first(), section);
        QCOMPARE(section->property("spacing").toReal(), 10.0);
        QCOMPARE(text(page, "voiceQualityTitle"), QStringLiteral("VOICE QUALITY"));
        QCOMPARE(text(page, "currentTierLine"), "Currently: " + voice().activeTierLabel());
        QQuickItem *cards = page.find("voiceTierCards");
        QStringList names;
        for (QQuickItem *card : cards->childItems())
            names << card->objectName();
        QCOMPARE(names, (QStringList{"elevenLabsCard", "openAIVoiceCard", "systemVoiceCard"}));
        QVERIFY(page.scene.waitForLayout());
        const QList<QQuickItem *> row = cards->childItems();
        QCOMPARE(row.at(1)->x() - (row.at(0)->x() + row.at(0)->width()), 8.0);
        QCOMPARE(row.at(0)->width(), row.at(2)->width());
        auto cardTexts = [&](const char *card) {
            return QStringList{below(page, card, "upgradeTitle")->property("text").toString(),
                               below(page, card, "badgeText")->property("text").toString(),
                               below(page, card, "upgradeBlurb")->property("text").toString(),
                               below(page, card, "upgradeCost")->property("text").toString()};
        };
        QCOMPARE(cardTexts("elevenLabsCard"),
                 (QStringList{"ElevenLabs", "best", "Paste an ElevenLabs key → top-grade assistant voice, instantly.",
                              "~$0.30 per 1k chars"}));
        QCOMPARE(cardTexts("systemVoiceCard"), (QStringList{"System voice", "free",
                                                            "espeak-ng voices, installed with the studio.",
                                                            "no download"}));
        QCOMPARE(colourOf(below(page, "systemVoiceCard", "badgeText")), palette().success);
        QCOMPARE(badgeOutline(below(page, "elevenLabsCard", "upgradeBadge")), palette().alpha(palette().purple, 0.18));
        // The third card acts on nothing; no System Settings pane exists here.
        QVERIFY(!QmlScene::itemBelow(page.find("systemVoiceCard"), "keyFieldInput"));
        QCOMPARE(page.model()->voiceQuality()->openAppleAccessibilitySettings(),
                 QStringLiteral("unavailable on this platform"));
        QCOMPARE(page.model()->voiceQuality()->openPersonalVoiceSettings(),
                 QStringLiteral("unavailable on this platform"));
        QQuickItem *field = below(page, "elevenLabsCard", "keyFieldInput");
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Paste ElevenLabs key"));
        QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
    }

    // Typed through the real field: the item holds the trimmed key, the field
    // what was typed; blank deletes it, and "Currently: " names the next tier.
    void typingTheElevenLabsKey()
    {
        QVERIFY(KeychainHelper::set("sk-key", "frontier.openai"));
        voice().refreshVoicePick();
        int refreshes = 0;
        SeamsScope seams;
        seams->refreshVoicePick = [&] {
            ++refreshes;
            voice().refreshVoicePick();
        };
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(keysSettled());
        page.scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&page.scene.window(), 20000));
        QQuickItem *field = below(page, "elevenLabsCard", "keyFieldInput");
        page.reveal(field);
        page.scene.click(QmlScene::centreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        refreshes = 0;
        int changes = 0;
        for (const QChar c : QStringLiteral(" el-1 ")) {
            QTest::keyClick(&page.scene.window(), c.toLatin1());
            ++changes;
            QTRY_COMPARE_WITH_TIMEOUT(refreshes, changes, 30000);
        }
        QVERIFY(keysSettled());
        QCOMPARE(storedBytes("frontier.elevenlabs"), std::optional<QByteArray>("el-1"));
        QCOMPARE(page.model()->elevenLabsKey(), QStringLiteral(" el-1 "));
        QCOMPARE(field->property("text").toString(), QStringLiteral(" el-1 "));
        QVERIFY(!field->property("displayText").toString().contains("el-1"));
        QTRY_COMPARE(text(page, "currentTierLine"), QStringLiteral("Currently: ElevenLabs · George (en-GB)"));

        page.model()->editKey("frontier.elevenlabs", "   ");
        QVERIFY(keysSettled());
        QTRY_COMPARE(refreshes, changes + 1);
        QVERIFY(!storedBytes("frontier.elevenlabs"));
        QTRY_COMPARE(text(page, "currentTierLine"), QStringLiteral("Currently: OpenAI tts-1-hd · fable (British)"));
    }

    // A key on file when the page opens is written back once, and the voice
    // pick follows once.
    void aStoredKeyIsWrittenBackOnce()
    {
        QVERIFY(KeychainHelper::set("k1", "frontier.elevenlabs"));
        RecordingKeyStore keys;
        int refreshes = 0;
        SeamsScope seams;
        seams->keyStore = keys.store();
        seams->refreshVoicePick = [&] { ++refreshes; };
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(keysSettled());
        QCOMPARE(keys.writes("frontier.elevenlabs"), QStringList{"set frontier.elevenlabs=k1"});
        QCOMPARE(refreshes, 1);
        QCOMPARE(page.model()->elevenLabsKey(), QStringLiteral("k1"));
    }

    // Pasted keys of every shape are stored trimmed and read back exactly;
    // a burst ends with its last text, and a blank last text leaves nothing.
    void oddKeysAndBursts_data()
    {
        QTest::addColumn<QString>("typed");
        const QString odd = QString::fromUtf8("🔑\x01\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d") + QString(10240, QLatin1Char('k'));
        QTest::newRow("10 KB, emoji, control, right to left") << "\n\t " + odd + "  ";
        QTest::newRow("ends blank") << QString();
    }

    void oddKeysAndBursts()
    {
        QFETCH(QString, typed);
        SetupViewModel page;
        m_services->attach(page);
        page.appear();
        QTRY_VERIFY_WITH_TIMEOUT(page.onAppearFinished(), 30000);
        QString text;
        for (int i = 0; i < 200; ++i) {
            text += QChar(u'a' + i % 26);
            page.editKey("frontier.elevenlabs", text);
        }
        page.editKey("frontier.elevenlabs", typed.isEmpty() ? QStringLiteral("  \n") : typed);
        QVERIFY(keysSettled());
        if (typed.isEmpty()) {
            QVERIFY(!storedBytes("frontier.elevenlabs"));
        } else {
            QCOMPARE(storedBytes("frontier.elevenlabs"), std::optional<QByteArray>(typed.trimmed().toUtf8()));
            QCOMPARE(KeychainHelper::get("frontier.elevenlabs"), std::optional<QString>(typed.trimmed()));
            QCOMPARE(page.elevenLabsKey(), typed);
        }
        QTRY_COMPARE(voice().hasElevenLabsVoice(), !typed.isEmpty());
    }

    // The OpenAI card tells whether an OpenAI key is on file, whatever voice
    // is in use; the ElevenLabs card always says "best".
    void openAICardFollowsItsKey()
    {
        QVERIFY(KeychainHelper::set("sk-key", "frontier.openai"));
        QVERIFY(KeychainHelper::set("el-key", "frontier.elevenlabs"));
        voice().refreshVoicePick();
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(keysSettled());
        QCOMPARE(text(page, "currentTierLine"), QStringLiteral("Currently: ElevenLabs · George (en-GB)"));
        QQuickItem *badge = below(page, "openAIVoiceCard", "badgeText");
        QCOMPARE(badge->property("text").toString(), QStringLiteral("active"));
        QCOMPARE(colourOf(badge), palette().success);
        QCOMPARE(page.find("openAIStatusIcon")->property("name").toString(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(colourOf(page.find("openAIStatusIcon")), palette().success);
        QCOMPARE(text(page, "openAIStatusText"), QStringLiteral("Key on file"));
        QCOMPARE(below(page, "openAIVoiceCard", "upgradeBlurb")->property("text").toString(),
                 QStringLiteral("Paste OpenAI key below → tts-1-hd fable voice."));
        QCOMPARE(below(page, "openAIVoiceCard", "upgradeCost")->property("text").toString(),
                 QStringLiteral("~$0.015 per 1k chars"));
        QCOMPARE(below(page, "elevenLabsCard", "badgeText")->property("text").toString(), QStringLiteral("best"));

        // Cleared on the frontier card's own OpenAI field.
        page.model()->editKey("frontier.openai", "");
        page.model()->editKey("frontier.elevenlabs", "");
        QVERIFY(keysSettled());
        QVERIFY(!storedBytes("frontier.openai"));
        QTRY_COMPARE(badge->property("text").toString(), QStringLiteral("ok"));
        QCOMPARE(colourOf(badge), palette().purple);
        QCOMPARE(badgeOutline(below(page, "openAIVoiceCard", "upgradeBadge")),
                 palette().alpha(palette().purple, 0.18 * 0.6));
        QCOMPARE(page.find("openAIStatusIcon")->property("name").toString(), QStringLiteral("arrow.down"));
        QCOMPARE(colourOf(page.find("openAIStatusIcon")), palette().textSecondary);
        QCOMPARE(text(page, "openAIStatusText"), QStringLiteral("Use OpenAI field below"));
        QCOMPARE(below(page, "elevenLabsCard", "badgeText")->property("text").toString(), QStringLiteral("best"));
    }

    // The Personal Voice row through a layer that has one ("Ava"), step by
    // step as a user meets it.
    void personalVoiceRow()
    {
        VoiceRig rig;
        rig.personalVoice->voice = ava;
        std::unique_ptr<VoiceOutputService> service = rig.make();
        service->setProfileStore(&profiles());
        QmlEnvironment::expose(*service, "VoiceOutputService");
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QQuickItem *button = page.find("personalVoiceButton");
        auto row = [&] {
            return QStringList{page.find("personalVoiceDot")->property("role").toString(),
                               text(page, "personalVoiceStateText"),
                               button->isVisible() ? button->property("text").toString() : QString()};
        };
        QCOMPARE(text(page, "personalVoiceTitle"), QStringLiteral("Your voice (Apple Personal Voice)"));
        QCOMPARE(text(page, "personalVoiceBlurb"),
                 QStringLiteral("Use the voice you trained in System Settings → Accessibility → Personal Voice — free, "
                                "on-device, your actual voice."));
        // No probe yet.
        QCOMPARE(row(), (QStringList{"red", "No trained Personal Voice detected", ""}));
        QCOMPARE(colourOf(page.find("personalVoiceStateText")), palette().textSecondary);

        QCoro::waitFor(service->probePersonalVoice());
        QTRY_COMPARE(row(), (QStringList{"orange", "Available · Ava", "Enable"}));
        QCOMPARE(colourOf(page.find("personalVoiceStateText")), palette().warning);

        // Access refused: nothing changes.
        rig.personalVoice->answer = PersonalVoiceProvider::Authorization::Denied;
        const int asked = rig.personalVoice->requests;
        page.reveal(button);
        page.scene.click(QmlScene::centreOf(button));
        QTRY_COMPARE(rig.personalVoice->requests, asked + 1);
        QTest::qWait(100);
        QCOMPARE(rig.personalVoice->requests, asked + 1);
        QCOMPARE(row(), (QStringList{"orange", "Available · Ava", "Enable"}));
        QVERIFY(!profileFile().contains("personalVoiceID"));
        QCOMPARE(profileFile().value("personalVoiceEnabled").toBool(), false);

        // Granted.
        rig.personalVoice->answer = PersonalVoiceProvider::Authorization::Authorized;
        page.scene.click(QmlScene::centreOf(button));
        QTRY_COMPARE(row(), (QStringList{"green", "Active · Ava", "Disable"}));
        QCOMPARE(colourOf(page.find("personalVoiceStateText")), palette().success);
        QCOMPARE(profileFile().value("personalVoiceID").toString(), QStringLiteral("v-ava"));
        QCOMPARE(profileFile().value("personalVoiceEnabled").toBool(), true);

        // Disable keeps the id and asks for nothing.
        const int before = rig.personalVoice->requests;
        page.scene.click(QmlScene::centreOf(button));
        QTRY_COMPARE(row(), (QStringList{"orange", "Available · Ava", "Enable"}));
        QCOMPARE(profileFile().value("personalVoiceEnabled").toBool(), false);
        QCOMPARE(profileFile().value("personalVoiceID").toString(), QStringLiteral("v-ava"));
        QCOMPARE(rig.personalVoice->requests, before);

        // Granted, but the voice is gone: enabled without an id, and no voice to show.
        loadProfile(true);
        rig.personalVoice->voice.reset();
        page.scene.click(QmlScene::centreOf(button));
        QTRY_COMPARE(row(), (QStringList{"red", "No trained Personal Voice detected", ""}));
        QTRY_COMPARE(profileFile().value("personalVoiceEnabled").toBool(), true);
        QVERIFY(!profileFile().contains("personalVoiceID") || profileFile().value("personalVoiceID").isNull());
    }

    // Without a profile Enable still asks and probes, stores nothing, and
    // the row never turns active.
    void enableWithoutAProfile()
    {
        loadProfile(false);
        VoiceRig rig;
        rig.personalVoice->voice = ava;
        std::unique_ptr<VoiceOutputService> service = rig.make();
        service->setProfileStore(&profiles());
        SetupViewModel page;
        m_services->attach(page);
        page.setVoiceOutput(service.get());
        QCoro::waitFor(page.enablePersonalVoiceNow());
        QCOMPARE(rig.personalVoice->requests, 2);
        QCOMPARE(service->personalVoiceDisplayName(), std::optional<QString>("Ava"));
        QCOMPARE(page.voiceQuality()->personalVoiceState(), QStringLiteral("available"));
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
    }

    // The page goes while access is pending: the profile still gets both
    // writes. Five presses while pending: five whole sequences, one profile.
    void enableOutlivesThePageAndRepeats_data()
    {
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("closePage");
        QTest::newRow("page closed") << 1 << true;
        QTest::newRow("five presses") << 5 << false;
    }

    void enableOutlivesThePageAndRepeats()
    {
        QFETCH(int, presses);
        QFETCH(bool, closePage);
        auto gate = std::make_shared<GatedPersonalVoice>();
        VoiceRig rig;
        VoiceOutputService::Layers layers = rig.layers();
        layers.personalVoice = gate;
        auto service = std::make_unique<VoiceOutputService>(layers, rig.clock.waits());
        service->setProfileStore(&profiles());
        auto page = std::make_unique<SetupViewModel>();
        m_services->attach(*page);
        page->setVoiceOutput(service.get());
        for (int i = 0; i < presses; ++i)
            page->enablePersonalVoice();
        QCOMPARE(gate->requests, presses);
        if (closePage)
            page.reset();
        QCoreApplication::processEvents();
        QVERIFY(!profiles().profile()->personalVoiceEnabled);
        gate->open();
        QTRY_COMPARE(gate->requests, 2 * presses);
        QTRY_VERIFY(profiles().profile()->personalVoiceEnabled);
        QCOMPARE(profileFile().value("personalVoiceID").toString(), QStringLiteral("v-ava"));
        QCOMPARE(profileFile().value("personalVoiceEnabled").toBool(), true);
        QCOMPARE(service->personalVoiceDisplayName(), std::optional<QString>("Ava"));
        if (page)
            QCOMPARE(page->voiceQuality()->personalVoiceState(), QStringLiteral("active"));
    }

    // Linux's own layer: no Personal Voice, said plainly, and no button.
    void linuxHasNoPersonalVoice()
    {
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(!voice().personalVoiceSupported());
        QCOMPARE(text(page, "personalVoiceBlurb"), QStringLiteral("Personal Voice is not available on Linux."));
        QCOMPARE(text(page, "personalVoiceStateText"), QStringLiteral("No trained Personal Voice detected"));
        QCOMPARE(page.find("personalVoiceDot")->property("role").toString(), QStringLiteral("red"));
        QVERIFY(!page.find("personalVoiceButton")->isVisible());
    }

    // The frontier card in the drawer's width: every text of the section
    // reads against what is drawn behind it.
    void screenshotAndContrast()
    {
        QVERIFY(KeychainHelper::set("sk-proj-screenshot", "frontier.openai"));
        voice().refreshVoicePick();
        PageScene page({480, 900});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(keysSettled());
        QQuickItem *section = page.find("voiceQualitySection");
        QList<QQuickItem *> texts;
        collectShownTexts(section, texts);
        QVERIFY(texts.size() > 15);
        const QStringList unreadable = page.unreadable(texts);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(" | ")));
        // Nothing of a tier card runs out of it.
        for (QQuickItem *card : page.find("voiceTierCards")->childItems()) {
            QList<QQuickItem *> inside;
            collectShownTexts(card, inside);
            for (QQuickItem *item : std::as_const(inside)) {
                const QRectF placed = item->mapRectToItem(card, item->boundingRect());
                QVERIFY2(placed.right() <= card->width() + 0.5 && placed.bottom() <= card->height() + 0.5,
                         qPrintable(item->property("text").toString()));
            }
        }
        QQuickItem *card = page.find("frontierCard");
        page.flickable()->setProperty("contentY", card->y() - 10);
        QVERIFY(page.scene.waitForLayout());
        QVERIFY(page.scene.window().grabWindow().save(artifactsDir() + "/SetupView-voice-quality.png"));
    }
};

DZ_TEST(VoiceQualityTest)
#include "tst_VoiceQuality.moc"
