#include "support/FileAssertions.h"
#include "support/SignalRecorder.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Platform/Json.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

QString profilePath()
{
    return ProfileStore::profilePath();
}

QJsonObject stored()
{
    return Json::readObjectFile(profilePath()).value_or(QJsonObject());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList asideFiles()
{
    return QDir(AppPaths::appSupport()).entryList({"profile.json.unreadable-*"}, QDir::Files);
}

} // namespace

class ProfileStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(AppPaths::appSupport()).removeRecursively();
        QVERIFY(QDir().mkpath(AppPaths::appSupport()));
    }

    void createProfileWritesAPrivateFileWithDefaults()
    {
        ProfileStore store;
        QVERIFY(!store.hasProfile());
        store.createProfile("  ann@example.com  ", "email", "");
        QVERIFY(!store.lastError());
        QCOMPARE(fileMode(profilePath()), 0600);
        const QJsonObject file = stored();
        QCOMPARE(file.value("email").toString(), QStringLiteral("ann@example.com"));
        QCOMPARE(file.value("displayName").toString(), QStringLiteral("ann"));
        QCOMPARE(file.value("localBrainName").toString(), QStringLiteral("Local Brain"));
        QCOMPARE(file.value("voiceModeSilenceThreshold").toDouble(), 1.5);
        QCOMPARE(file.value("llmSortMode").toString(), QStringLiteral("latest"));
        QCOMPARE(file.value("adapterUpdateIntervalMinutes").toInt(), 15);
        QCOMPARE(file.value("ssoProvider").toString(), QStringLiteral("email"));
        QCOMPARE(file.value("didSeeCastIntro"), QJsonValue(false));
        QCOMPARE(file.value("didSeeConnectionDiagram"), QJsonValue(false));
        for (const char *key : {"elevenLabsVoiceId", "openaiVoiceId", "personalVoiceID", "chosenBrainTier",
                                "chosenBrainModelID", "fleetSnapshot", "persona"})
            QVERIFY2(!file.contains(key), key);

        // Pretty-printed with the keys in order.
        QStringList keys;
        const auto matches = QRegularExpression("^    \"(\\w+)\":", QRegularExpression::MultilineOption)
                                 .globalMatch(QString::fromUtf8(bytesOf(profilePath())));
        for (auto it = matches; it.hasNext();)
            keys << it.next().captured(1);
        QCOMPARE(keys.size(), 30);
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(keys, sorted);

        ProfileStore reader;
        QVERIFY(reader.profile());
        QCOMPARE(reader.profile()->email, QStringLiteral("ann@example.com"));
    }

    void createProfileRefusesAnInvalidEmail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("spaces") << "   ";
        QTest::newRow("no @") << "nope";
        QTest::newRow("empty") << "";
    }
    void createProfileRefusesAnInvalidEmail()
    {
        QFETCH(QString, email);
        ProfileStore store;
        store.createProfile(email, "email");
        QCOMPARE(store.lastError(), QStringLiteral("Please enter a valid email"));
        QVERIFY(!store.hasProfile());
        QVERIFY(!QFile::exists(profilePath()));

        store.createProfile("a@b", "email");
        QVERIFY(!store.lastError());
        const QByteArray before = bytesOf(profilePath());
        store.createProfile(email, "apple");
        QCOMPARE(store.lastError(), QStringLiteral("Please enter a valid email"));
        QCOMPARE(store.profile()->email, QStringLiteral("a@b"));
        QCOMPARE(bytesOf(profilePath()), before);
    }

    void createProfileAcceptsABareAtAndReplacesEverything()
    {
        ProfileStore store;
        store.createProfile("@", "apple");
        QCOMPARE(store.profile()->displayName, QStringLiteral("user"));
        store.setLocalOnly(true);
        store.appendExample("designer", "liked");
        store.createProfile("b@c", "email", " Bee ");
        QCOMPARE(store.profile()->displayName, QStringLiteral(" Bee "));
        QVERIFY(!store.profile()->localOnly);
        QVERIFY(store.profile()->agentPreferences.isEmpty());
        QCOMPARE(stored().value("localOnly"), QJsonValue(false));
    }

    void settersApplyTheirRulesAndSave_data()
    {
        QTest::addColumn<QByteArray>("setter");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected"); // undefined: the key is absent
        const double inf = std::numeric_limits<double>::infinity();
        const char *threshold = "setVoiceModeSilenceThreshold";
        QTest::newRow("threshold 0.2") << QByteArray(threshold) << QVariant(0.2) << "voiceModeSilenceThreshold" << QJsonValue(1.0);
        QTest::newRow("threshold 5") << QByteArray(threshold) << QVariant(5.0) << "voiceModeSilenceThreshold" << QJsonValue(3.0);
        QTest::newRow("threshold 2.25") << QByteArray(threshold) << QVariant(2.25) << "voiceModeSilenceThreshold" << QJsonValue(2.25);
        QTest::newRow("threshold NaN") << QByteArray(threshold) << QVariant(std::nan("")) << "voiceModeSilenceThreshold" << QJsonValue(3.0);
        QTest::newRow("threshold +inf") << QByteArray(threshold) << QVariant(inf) << "voiceModeSilenceThreshold" << QJsonValue(3.0);
        QTest::newRow("threshold -inf") << QByteArray(threshold) << QVariant(-inf) << "voiceModeSilenceThreshold" << QJsonValue(1.0);
        const char *interval = "setAdapterUpdateIntervalMinutes";
        QTest::newRow("interval 1") << QByteArray(interval) << QVariant(qint64(1)) << "adapterUpdateIntervalMinutes" << QJsonValue(5);
        QTest::newRow("interval 0") << QByteArray(interval) << QVariant(qint64(0)) << "adapterUpdateIntervalMinutes" << QJsonValue(5);
        QTest::newRow("interval -3") << QByteArray(interval) << QVariant(qint64(-3)) << "adapterUpdateIntervalMinutes" << QJsonValue(5);
        QTest::newRow("interval 1440") << QByteArray(interval) << QVariant(qint64(1440)) << "adapterUpdateIntervalMinutes" << QJsonValue(1440);
        QTest::newRow("brain name blank") << QByteArray("setLocalBrainName") << QVariant("   ") << "localBrainName" << QJsonValue("Local Brain");
        QTest::newRow("brain name padded") << QByteArray("setLocalBrainName") << QVariant(" Orbit \n") << "localBrainName" << QJsonValue("Orbit");
        QTest::newRow("voice empty") << QByteArray("setElevenLabsVoiceId") << QVariant("") << "elevenLabsVoiceId" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("voice space") << QByteArray("setElevenLabsVoiceId") << QVariant(" ") << "elevenLabsVoiceId" << QJsonValue(" ");
        QTest::newRow("openai voice") << QByteArray("setOpenAIVoiceId") << QVariant("alloy") << "openaiVoiceId" << QJsonValue("alloy");
        QTest::newRow("personal voice") << QByteArray("setPersonalVoiceID") << QVariant("pv-1") << "personalVoiceID" << QJsonValue("pv-1");
        QTest::newRow("manifest blank") << QByteArray("setAdapterManifestURL") << QVariant("  ") << "adapterManifestURL"
                                        << QJsonValue(Profile::defaultAdapterManifestURL());
        QTest::newRow("manifest any text") << QByteArray("setAdapterManifestURL") << QVariant(" not a url ") << "adapterManifestURL" << QJsonValue("not a url");
        QTest::newRow("sort mode unchecked") << QByteArray("setLLMSortMode") << QVariant("sideways") << "llmSortMode" << QJsonValue("sideways");
        QTest::newRow("local only") << QByteArray("setLocalOnly") << QVariant(true) << "localOnly" << QJsonValue(true);
        QTest::newRow("voice guidance") << QByteArray("setVoiceGuidance") << QVariant(false) << "voiceGuidance" << QJsonValue(false);
        QTest::newRow("tensor split") << QByteArray("setTensorSplitEnabled") << QVariant(true) << "tensorSplitEnabled" << QJsonValue(true);
    }
    void settersApplyTheirRulesAndSave()
    {
        QFETCH(QByteArray, setter);
        QFETCH(QVariant, argument);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        ProfileStore store;
        store.createProfile("a@b", "email");
        // Values set first, so every call below changes something.
        store.setElevenLabsVoiceId("earlier");
        store.setLocalBrainName("Before");
        store.setAdapterManifestURL("before");
        const QMetaObject *meta = store.metaObject();
        const QByteArray signature = setter + '(' + argument.metaType().name() + ')';
        const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()));
        QVERIFY2(index >= 0, signature.constData());
        SignalRecorder recorder(&store);
        QVERIFY(meta->method(index).invoke(&store, Qt::DirectConnection,
                                           QGenericArgument(argument.typeName(), argument.constData())));
        QCOMPARE(recorder.names(), QStringList({"profileChanged"}));
        QCOMPARE(stored().value(key), expected);
        QCOMPARE(store.profile()->toJson().value(key), expected);
    }

    void withoutAProfileNothingChanges()
    {
        ProfileStore store;
        SignalRecorder recorder(&store);
        int invoked = 0;
        const QMetaObject *meta = store.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            const QByteArray name = method.name();
            if (method.methodType() != QMetaMethod::Method
                || !(name.startsWith("set") || name.startsWith("mark") || name.startsWith("append")
                     || name.startsWith("remove") || name.startsWith("skip") || name == "save"))
                continue;
            QList<QVariant> values;
            // A generic argument keeps only a pointer to its type's name.
            QByteArrayList typeNames;
            for (int p = 0; p < method.parameterCount(); ++p) {
                values << QVariant(method.parameterMetaType(p));
                typeNames << method.parameterTypeName(p);
            }
            QGenericArgument arguments[3];
            for (int p = 0; p < values.size(); ++p)
                arguments[p] = QGenericArgument(typeNames[p].constData(), values[p].constData());
            QVERIFY2(method.invoke(&store, Qt::DirectConnection, arguments[0], arguments[1], arguments[2]),
                     name.constData());
            ++invoked;
        }
        store.setPersona(Persona::student);
        store.markBrainChosen(1, QString("m"));
        store.recordFleetScan(FleetSnapshot{{}, QDateTime::currentDateTimeUtc(), true});
        store.updateAgentPreferences("o", AgentPreferences());
        store.update([](Profile &p) { p.localOnly = true; });
        QVERIFY(invoked >= 25);
        QVERIFY(!store.hasProfile());
        QVERIFY(!QFile::exists(profilePath()));
        QVERIFY(recorder.names().isEmpty());
        QVERIFY(!store.coachMarkSeen("x") && !store.hasAnyLaneConnected());
        QCOMPARE(store.userHash(), QString());
    }

    void examplesKeepDuplicatesUntilRemoved()
    {
        ProfileStore store;
        store.createProfile("a@b", "email");
        store.appendExample("designer", "nice");
        store.appendExample("designer", "nice");
        store.appendNegativeExample("designer", "nice");
        store.appendNegativeExample("designer", "meh");
        QCOMPARE(store.profile()->agentPreferences.value("designer").examples, QStringList({"nice", "nice"}));
        store.removeExample("designer", "nice");
        const AgentPreferences designer = store.profile()->agentPreferences.value("designer");
        QVERIFY(designer.examples.isEmpty());
        QCOMPARE(designer.negativeExamples, QStringList({"meh"}));

        store.removeExample("o", "anything");
        QCOMPARE(store.profile()->agentPreferences.value("o"), AgentPreferences());
        QVERIFY(store.profile()->agentPreferences.contains("o"));
        QCOMPARE(stored().value("agentPreferences").toObject().value("o").toObject().keys(),
                 QStringList({"customInstructions", "examples", "focus", "negativeExamples", "voice"}));
    }

    void fleetScanKeepsOnlyConsentedSnapshots()
    {
        ProfileStore store;
        store.createProfile("a@b", "email");
        FleetSnapshot consented{{}, QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC), true};
        store.recordFleetScan(consented);
        QVERIFY(store.profile()->didConsentToFleetScan);
        QCOMPARE(store.profile()->fleetSnapshot, consented);

        FleetSnapshot refused = consented;
        refused.consented = false;
        refused.scannedAt = refused.scannedAt.addDays(1);
        store.recordFleetScan(refused);
        store.recordFleetScan(std::nullopt);
        QCOMPARE(store.profile()->fleetSnapshot, consented);
        QVERIFY(store.profile()->didSeeFleetScan);
        QCOMPARE(stored().value("fleetSnapshot").toObject().value("scannedAt").toString(),
                 QStringLiteral("2025-03-01T09:30:00Z"));

        ProfileStore fresh;
        fresh.createProfile("b@c", "email");
        fresh.recordFleetScan(refused);
        QVERIFY(fresh.profile()->didSeeFleetScan);
        QVERIFY(!fresh.profile()->didConsentToFleetScan && !fresh.profile()->fleetSnapshot);
    }

    void personaMarksAndLanes()
    {
        ProfileStore store;
        store.createProfile("a@b", "email");
        store.markConnectionDiagramSeen();
        store.markCoachMarkSeen("palette");
        store.markBrainChosen(std::nullopt, std::nullopt);
        QVERIFY(store.coachMarkSeen("palette") && !store.coachMarkSeen("other"));
        QVERIFY(store.profile()->didChooseBrain && !store.profile()->chosenBrainTier);

        SignalRecorder recorder(&store);
        store.setPersona(Persona::explorer);
        QCOMPARE(recorder.names(), QStringList({"profileChanged"}));
        QCOMPARE(store.profile()->persona, Persona::explorer);
        QVERIFY(store.profile()->didPickPersona);
        QVERIFY(!store.profile()->didSeeConnectionDiagram);
        QCOMPARE(stored().value("persona").toString(), QStringLiteral("explorer"));

        QVERIFY(!store.hasAnyLaneConnected());
        store.setLane("frontier", true);
        store.setLane("local", true);
        QVERIFY(store.hasAnyLaneConnected());
        store.setLane("frontier", false);
        store.setLane("local", false);
        QVERIFY(!store.hasAnyLaneConnected());
        QCOMPARE(store.profile()->connectedLanes.size(), 2);
    }

    void userHash()
    {
        ProfileStore store;
        store.createProfile("Ann@Example.com", "email");
        const QString mixed = store.userHash();
        store.createProfile("ann@example.com", "email");
        QCOMPARE(store.userHash(), mixed);
        QCOMPARE(mixed, ProfileStore::publicSha256("ann@example.com"));
        QVERIFY(ProfileStore::publicSha256("ann@example.com ") != mixed);
        QCOMPARE(ProfileStore::publicSha256(""),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    void aFailedSaveKeepsTheChangeAndTheNextSaveClearsTheError()
    {
        ProfileStore store;
        store.createProfile("a@b", "email");
        QVERIFY(QFile::remove(profilePath()));
        QVERIFY(QDir().mkdir(profilePath()));
        SignalRecorder recorder(&store);
        store.setLocalOnly(true);
        QVERIFY(store.lastError());
        QVERIFY2(store.lastError()->startsWith("profile save failed: "), qPrintable(*store.lastError()));
        QCOMPARE(recorder.names(), QStringList({"profileChanged", "lastErrorChanged"}));
        QVERIFY(store.profile()->localOnly);

        QVERIFY(QDir().rmdir(profilePath()));
        store.save();
        QVERIFY(!store.lastError());
        QCOMPARE(stored().value("localOnly"), QJsonValue(true));
        QCOMPARE(fileMode(profilePath()), 0600);
    }

    void resetRemovesTheFileButKeepsTheError()
    {
        ProfileStore store;
        store.createProfile("nope", "email");
        store.createProfile("a@b", "email");
        QVERIFY(!store.lastError());
        QFile::setPermissions(profilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        store.setLocalOnly(true);
        QCOMPARE(fileMode(profilePath()), 0600);

        store.createProfile("nope", "email");
        store.reset();
        QVERIFY(!store.hasProfile());
        QVERIFY(!QFile::exists(profilePath()));
        QCOMPARE(store.lastError(), QStringLiteral("Please enter a valid email"));
        store.reset();
        QVERIFY(!store.hasProfile());
        ProfileStore after;
        QVERIFY(!after.hasProfile());
    }

    void updateAppliesOnceAndSavesOnce()
    {
        ProfileStore store;
        store.createProfile("a@b", "email");
        SignalRecorder recorder(&store);
        store.update([](Profile &p) {
            p.didSeeCastIntro = true;
            p.didSeeChatLanding = true;
        });
        QCOMPARE(recorder.names(), QStringList({"profileChanged"}));
        QCOMPARE(stored().value("didSeeCastIntro"), QJsonValue(true));
        QCOMPARE(stored().value("didSeeChatLanding"), QJsonValue(true));
    }

    void anUnreadableFileIsKeptAsideBeforeItIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("fractional date") << QByteArray(R"({"email":"a@b","createdAt":"2025-03-01T09:30:00.5Z"})");
        QTest::newRow("truncated") << QByteArray("{\"email\":\"a@b\",\"displayNa");
        QTest::newRow("not UTF-8") << QByteArray("{\"email\":\"a\xff\xfe@b\"}");
        QTest::newRow("an array") << QByteArray(R"([{"email":"a@b"}])");
        QTest::newRow("nested 10000 deep")
            << QByteArray("{\"email\":\"a@b\",\"x\":") + QByteArray(10000, '[') + QByteArray(10000, ']') + "}";
        QTest::newRow("wrong type") << QByteArray(R"({"email":"a@b","localOnly":"yes"})");
        QTest::newRow("fleet node with fractional cores")
            << QByteArray(R"({"email":"a@b","fleetSnapshot":{"nodes":[{"id":"this-mac","displayName":"ws",
                             "kind":"thisMac","reachable":true,"hasANE":false,"runsOllama":false,"cpuCores":3.5}],
                             "scannedAt":"2025-03-01T09:30:00Z","consented":true}})");
        QTest::newRow("fleet node with memory as text")
            << QByteArray(R"({"email":"a@b","fleetSnapshot":{"nodes":[{"id":"this-mac","displayName":"ws",
                             "kind":"thisMac","reachable":true,"hasANE":false,"runsOllama":false,"ramGB":"16"}],
                             "scannedAt":"2025-03-01T09:30:00Z","consented":true}})");
    }
    void anUnreadableFileIsKeptAsideBeforeItIsReplaced()
    {
        QFETCH(QByteArray, contents);
        writeBytes(profilePath(), contents);

        // Stores that only read move nothing.
        ProfileStore reader;
        reader.load();
        QVERIFY(!reader.hasProfile());
        QVERIFY(asideFiles().isEmpty());
        QCOMPARE(bytesOf(profilePath()), contents);

        ProfileStore store;
        StdoutCapture output;
        store.createProfile("new@b", "email");
        const QString log = output.text();
        QVERIFY(!store.lastError());
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QVERIFY(QRegularExpression("^profile\\.json\\.unreadable-\\d{8}T\\d{6}Z$").match(aside.first()).hasMatch());
        const QString asidePath = AppPaths::appSupport() + '/' + aside.first();
        QCOMPARE(bytesOf(asidePath), contents);
        QCOMPARE(fileMode(asidePath), 0600);
        QVERIFY2(log.contains("[ProfileStore] unreadable profile kept as " + aside.first()), qPrintable(log));

        ProfileStore reloaded;
        QCOMPARE(reloaded.profile()->email, QStringLiteral("new@b"));
        // Only the first write moves the old file.
        store.setLocalOnly(true);
        QCOMPARE(asideFiles().size(), 1);
    }
};

DZ_TEST(ProfileStoreTest)
#include "tst_ProfileStore.moc"
