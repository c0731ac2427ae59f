/*
 * Checks the voice and tier labels VoiceOutputService reports from its inputs: API keys in the
 * real keychain, an installed local toolchain, voice IDs on the real ProfileStore profile, a fake
 * personal voice provider and a fake list of system voices. Keys, the profile and ~/.claude are
 * cleared after each test so rows do not leak into each other. tierLabel covers which provider
 * wins, personalVoiceComesFirstOnlyWhenAuthorized covers the personal voice ahead of ElevenLabs,
 * voicePick covers how system voices are chosen and named, and the last two tests use the platform
 * default layers. Most tests build the service from a VoiceRig and read the label after
 * refreshVoicePick or a personal voice probe.
 */
#include "support/TestMain.h"

#include "VoiceFakes.h"

#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Platform/SystemVoices.h"

#include <QDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

using Quality = SystemVoice::Quality;

// Builds a SystemVoice from plain C strings, with the final flag always false.
SystemVoice voice(const char *identifier, const char *name, const char *language, Quality quality)
{
    return {QString::fromLatin1(identifier), QString::fromLatin1(name), QString::fromLatin1(language), quality, false};
}

} // namespace

class VoiceLabelTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_store = std::make_unique<ProfileStore>();
        // Each test starts from a store with no profile.
        m_store->reset();
    }
    void cleanup()
    {
        // Removes both keys so the next row starts with none stored.
        KeychainHelper::deleteItem(VoiceOutputService::elevenLabsAccount);
        KeychainHelper::deleteItem(VoiceOutputService::openAIAccount);
        QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively();
        m_store->reset();
        m_store.reset();
    }

    void tierLabel_data()
    {
        // An empty optional stores no key; a present one is stored even when blank.
        QTest::addColumn<std::optional<QString>>("elevenLabsKey");
        QTest::addColumn<std::optional<QString>>("openAIKey");
        QTest::addColumn<std::optional<QString>>("profileVoice");
        QTest::addColumn<bool>("toolchain");
        QTest::addColumn<QString>("label");
        const std::optional<QString> none;
        const std::optional<QString> key("sk-test");
        QTest::newRow("ElevenLabs, no profile voice")
            << key << none << none << false << "ElevenLabs · George (en-GB)";
        QTest::newRow("ElevenLabs, Rachel") << key << none << std::optional<QString>("21m00Tcm4TlvDq8ikWAM") << false
                                            << "ElevenLabs · Rachel (en-US)";
        // An ID the service does not know is labelled as a custom voice.
        QTest::newRow("ElevenLabs, custom")
            << key << none << std::optional<QString>("abc") << false << "ElevenLabs · Custom voice";
        QTest::newRow("OpenAI") << none << key << none << false << "OpenAI tts-1-hd · fable (British)";
        QTest::newRow("OpenAI, nova") << none << key << std::optional<QString>("nova") << false
                                      << "OpenAI tts-1-hd · nova";
        // With both keys and the toolchain, ElevenLabs still wins.
        QTest::newRow("both keys") << key << key << none << true << "ElevenLabs · George (en-GB)";
        // Blank or whitespace-only keys count as no key.
        QTest::newRow("empty keys are none") << std::optional<QString>("") << std::optional<QString>("  ") << none
                                             << false << "system default";
        // The toolchain alone gives the local F5-TTS label.
        QTest::newRow("toolchain only") << none << none << none << true << "F5-TTS cloned · local";
        QTest::newRow("nothing") << none << none << none << false << "system default";
    }
    void tierLabel()
    {
        QFETCH(std::optional<QString>, elevenLabsKey);
        QFETCH(std::optional<QString>, openAIKey);
        QFETCH(std::optional<QString>, profileVoice);
        QFETCH(bool, toolchain);
        QFETCH(QString, label);
        if (elevenLabsKey)
            QVERIFY(KeychainHelper::set(*elevenLabsKey, VoiceOutputService::elevenLabsAccount));
        if (openAIKey)
            QVERIFY(KeychainHelper::set(*openAIKey, VoiceOutputService::openAIAccount));
        if (toolchain)
            VoiceFiles::installToolchain({});
        if (profileVoice) {
            // A profile is only created when a voice ID is given; otherwise the store stays empty.
            m_store->createProfile(QStringLiteral("a@example.org"), QString());
            m_store->update([&](Profile &profile) {
                profile.elevenLabsVoiceId = profileVoice;
                // The same ID goes to both providers, so one column serves whichever key is set.
                profile.openaiVoiceId = profileVoice;
            });
        }
        VoiceRig rig;
        auto service = rig.make();
        service->setProfileStore(m_store.get());
        // Read after refreshVoicePick, so the label reflects the keys, toolchain and profile set
        // above.
        service->refreshVoicePick();
        QCOMPARE(service->activeTierLabel(), label);
    }

    void personalVoiceComesFirstOnlyWhenAuthorized()
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("sk-test"), VoiceOutputService::elevenLabsAccount));
        m_store->createProfile(QStringLiteral("a@example.org"), QString());
        // Personal voice is enabled on the profile; only the provider's answer changes between the
        // two runs.
        m_store->update([](Profile &profile) { profile.personalVoiceEnabled = true; });
        for (const auto answer : {PersonalVoiceProvider::Authorization::Authorized,
                                  PersonalVoiceProvider::Authorization::Denied}) {
            VoiceRig rig;
            rig.personalVoice->answer = answer;
            auto service = rig.make();
            service->setProfileStore(m_store.get());
            // The probe completes before the authorization and label are read.
            QCoro::waitFor(service->probePersonalVoice());
            const bool authorized = answer == PersonalVoiceProvider::Authorization::Authorized;
            QCOMPARE(service->hasPersonalVoiceAuthorized(), authorized);
            QCOMPARE(service->activeTierLabel(),
                     authorized ? QStringLiteral("Personal Voice · Ava") : QStringLiteral("ElevenLabs · George (en-GB)"));
        }
    }

    void thePlatformHasNoPersonalVoice()
    {
        auto service = std::make_unique<VoiceOutputService>(VoiceOutputService::Layers::platformDefault());
        // The platform default layers have no personal voice: authorization is refused and none is
        // found, while the fake rig reports support.
        QVERIFY(!QCoro::waitFor(service->requestPersonalVoiceAuthorization()));
        QVERIFY(!service->bestPersonalVoice());
        QVERIFY(!service->personalVoiceSupported());
        VoiceRig rig;
        QVERIFY(rig.make()->personalVoiceSupported());
    }

    void voicePick_data()
    {
        QTest::addColumn<QList<SystemVoice>>("voices");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("activeVoiceName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("premium");
        // Three British voices of different quality plus one premium US voice.
        const QList<SystemVoice> british = {
            voice("gb.kate", "Kate", "en-GB", Quality::Premium),
            voice("gb.daniel", "Daniel", "en-GB", Quality::Default),
            voice("gb.arthur", "Arthur", "en-GB", Quality::Enhanced),
            voice("us.ava", "Ava", "en-US", Quality::Premium),
        };
        QTest::newRow("matched British voices first, by quality")
            << british << "en-US" << "Arthur (enhanced)" << "Arthur · en-GB (enhanced)" << true;
        QTest::newRow("premium British")
            << QList<SystemVoice>{voice("gb.oliver", "Oliver", "en-GB", Quality::Premium)} << "en-US"
            << "Oliver (premium)" << "Oliver Premium · en-GB" << true;
        QTest::newRow("identifier and name together")
            << QList<SystemVoice>{voice("gb.x", "Serena", "en-GB", Quality::Premium),
                                  voice("com.dani", "el", "en-GB", Quality::Default)}
            << "en-US" << "el (default)" << "el · en-GB (default)" << true;
        QTest::newRow("the user's language when no British voice")
            << QList<SystemVoice>{voice("us.a", "Alex", "en-US", Quality::Default),
                                  voice("us.b", "Bea", "en-US", Quality::Enhanced)}
            << "en-US" << "Bea (enhanced)" << "Bea · en-US (enhanced)" << false;
        // With no British voice, the French user's pick is the enhanced fr-CA voice, not the fr-FR
        // default one or the premium en-US voice.
        QTest::newRow("French user without British voices")
            << QList<SystemVoice>{voice("fr.a", "Amelie", "fr-FR", Quality::Default),
                                  voice("us.a", "Alex", "en-US", Quality::Premium),
                                  voice("ca.t", "Thomas", "fr-CA", Quality::Enhanced)}
            << "fr-FR" << "Thomas (enhanced)" << "Thomas · fr-CA (enhanced)" << false;
    }
    void voicePick()
    {
        QFETCH(QList<SystemVoice>, voices);
        QFETCH(QString, language);
        QFETCH(QString, activeVoiceName);
        QFETCH(QString, label);
        QFETCH(bool, premium);
        VoiceRig rig;
        rig.systemVoices->list = voices;
        rig.systemVoices->language = language;
        auto service = rig.make();
        // Before refreshVoicePick the label is the system default even though voices are listed.
        QCOMPARE(service->activeTierLabel(), QStringLiteral("system default"));
        service->refreshVoicePick();
        QCOMPARE(service->activeVoiceName(), activeVoiceName);
        QCOMPARE(service->activeTierLabel(), label);
        // The premium column checks hasPremiumVoice separately from which voice was picked.
        QCOMPARE(service->hasPremiumVoice(), premium);
    }

    void espeakVoicesAreListed()
    {
        QCOMPARE(SystemVoices::normalisedLanguage(QStringLiteral("en-gb")), QStringLiteral("en-GB"));
        // The region is uppercased and anything after it is kept: en-gb-x-rp becomes en-GB-x-rp.
        QCOMPARE(SystemVoices::normalisedLanguage(QStringLiteral("en-gb-x-rp")), QStringLiteral("en-GB-x-rp"));
        VoiceOutputService::Layers layers = VoiceOutputService::Layers::platformDefault();
        const QList<SystemVoice> listed = layers.systemVoices->voices();
        // The machine running the test must have an en-GB voice installed.
        QVERIFY(std::any_of(listed.begin(), listed.end(),
                            [](const SystemVoice &voice) { return voice.language == QLatin1String("en-GB"); }));
        auto service = std::make_unique<VoiceOutputService>(layers);
        service->refreshVoicePick();
        QVERIFY(!service->activeVoiceName().isEmpty());
        // The voice picked from the real list reports default quality, and the label carries its
        // en-GB language.
        QVERIFY(service->activeVoiceName().endsWith(QStringLiteral(" (default)")));
        QVERIFY(service->activeTierLabel().contains(QStringLiteral(" · en-GB (default)")));
    }

private:
    std::unique_ptr<ProfileStore> m_store;
};

DZ_TEST(VoiceLabelTest)
#include "tst_VoiceLabels.moc"
