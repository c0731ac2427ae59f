/*
 * Exercises iPhoneComputeService through a PhoneRig that wires a FakeHttpServer playing the phone,
 * a FakeServiceBrowser feeding DazerorPeerDiscovery, and a ComputeStatusService, then attaches the
 * service to discovery. Some tests parse capability JSON directly through Capabilities::fromJson.
 * Others call find() so discovery reports the phone, the service probes GET /capabilities, and its
 * reachable, throttled and can-handle judgements are checked. Call tests then post to /stt, /embed
 * and /infer and check the request shape, error mapping, offload counts and latency. Approval
 * tests depend on the approved-phones entry in UserDefaults, which the rig writes or removes
 * before it constructs the service.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeServiceBrowser.h"
#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Fleet/ComputeStatusService.h"
#include "Fleet/DazerorPeerDiscovery.h"
#include "Fleet/iPhoneComputeService.h"
#include "Platform/UserDefaults.h"

#include <QCoro/QCoroTask>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using HostKind = ServiceBrowser::Resolution::HostKind;
using Capabilities = iPhoneComputeService::Capabilities;

namespace {

// A reply with every lane available, battery 0.857, nominal thermal and low power off. summary()
// shows the battery as 85%, so the value is truncated and not rounded to 86. Most tests probe with
// this reply.
const QJsonObject ablePhone{
    {"device", "iPhone"},
    {"stt", QJsonObject{{"available", true}}},
    {"embed", QJsonObject{{"available", true}, {"dim", 512}}},
    {"llm", QJsonObject{{"available", true}, {"engine", "x"}}},
    {"device_state", QJsonObject{{"battery_level", 0.857}, {"thermal", "nominal"}, {"low_power_mode", false}}},
};

// Replaces the whole device_state object and keeps the lanes available. Keys left out of state are
// absent from the reply, for example no battery_level when only thermal is given.
QJsonObject withState(const QJsonObject &state)
{
    QJsonObject reply = ablePhone;
    reply.insert("device_state", state);
    return reply;
}

// A companion on 127.0.0.1 found through a stand-in browser, under the name
// "Test iPhone", approved unless the test says otherwise.
struct PhoneRig
{
    // Declared first, so the rig destroys it last, after the service and discovery that talk to
    // it.
    FakeHttpServer phone;
    // A raw pointer kept so tests can drive results; ownership passes to discovery when the next
    // member is initialised, so the rig must never delete it.
    FakeServiceBrowser *browser = new FakeServiceBrowser;
    ComputeStatusService status;
    // Declared after browser, so the pointer is already set when discovery takes ownership of it.
    DazerorPeerDiscovery discovery{std::unique_ptr<ServiceBrowser>(browser)};
    // Built in the constructor body, after the approval entry is written; as the last member it is
    // destroyed first, before discovery.
    std::unique_ptr<iPhoneComputeService> service;

    explicit PhoneRig(bool approved = true, iPhoneComputeService::Options options = quick())
    {
        // With approved false the key is removed entirely, so leftovers from an earlier test
        // cannot approve the phone.
        if (approved)
            UserDefaults::standard().setValue(iPhoneComputeService::approvedPhonesKey, QStringList{"Test iPhone"});
        else
            UserDefaults::standard().remove(iPhoneComputeService::approvedPhonesKey);
        service = std::make_unique<iPhoneComputeService>(options);
        // Status is attached before the service, so both observe the same discovery events from
        // the first result on.
        discovery.attach(&status);
        service->attach(&discovery);
    }

    // Short timeouts let failing calls end within seconds. The hour-long probe interval keeps the
    // timer from sending a second probe during a test, so /capabilities counts stay at one.
    static iPhoneComputeService::Options quick()
    {
        iPhoneComputeService::Options options;
        options.probeInterval = 1h;
        options.probeTimeout = 1s;
        options.transcribeTimeout = 2s;
        options.embedTimeout = 2s;
        options.inferTimeout = 2s;
        return options;
    }

    // Shows one result named Test iPhone, which matches the approved entry, then resolves it to
    // loopback at the fake phone's port. Both steps are needed before a probe can go out.
    void find()
    {
        browser->show({ServiceBrowser::Result{"Test iPhone", {{"engine", "gemma3n"}}}});
        browser->answer(HostKind::ipv4, QStringLiteral("127.0.0.1"), phone.port());
    }

    // Clears the route before setting reply, so an earlier handler cannot answer. It then waits up
    // to patientWaitMs for capabilities and returns false on timeout, so callers can QVERIFY the
    // result.
    bool foundAbleAndProbed(const QJsonObject &reply = ablePhone)
    {
        phone.on("GET", "/capabilities").clear().respondJson(reply);
        find();
        return QTest::qWaitFor([&] { return service->capabilities().has_value(); }, patientWaitMs);
    }
};

} // namespace

class iPhoneCapabilitiesTest : public QObject
{
    Q_OBJECT
private slots:
    // A service never attached to discovery has no capabilities, counts as unreachable and
    // throttled, and refuses even a one-character quick infer.
    void defaultsWhenFound()
    {
        QCOMPARE(iPhoneComputeService::quickInferCharCap, 200);
        iPhoneComputeService service;
        QVERIFY(!service.capabilities());
        QVERIFY(!service.isReachable());
        QVERIFY(service.isThrottled());
        QVERIFY(!service.canHandleQuickInfer(1));
        QCOMPARE(service.totalOffloads(), 0);
    }

    void fromJson_data()
    {
        // Fields are device, system, the STT, embed and LLM flags with the embed dim, engine,
        // battery, thermal and low power, joined by '|'. Missing values read as an empty string,
        // 0, an em dash engine, battery -1 and thermal unknown.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("fields");
        const QString empty = "iPhone||0|0|0|0|—|-1|unknown|0";
        QTest::newRow("able") << QJsonDocument(ablePhone).toJson() << "iPhone · STT · embed(512) · LLM · 🔋85%"
                              << "iPhone||1|1|512|1|x|0.857|nominal|0";
        QTest::newRow("empty") << QByteArray("{}") << "iPhone" << empty;
        // Wrong JSON types are ignored and never coerced: the string "true", the number 1, a
        // fractional dim and a string battery all leave the empty parse.
        QTest::newRow("wrong types")
            << QByteArray(R"({"device": 5, "system": true, "stt": {"available": "true"}, "embed": {"available": 1, "dim": 3.5},
                             "llm": {"available": null, "engine": 7}, "device_state": {"battery_level": "0.5",
                             "thermal": ["hot"], "low_power_mode": "yes"}})")
            << "iPhone" << empty;
        // A lane key whose value is not an object is treated as absent.
        QTest::newRow("nested under a non-object")
            << QByteArray(R"({"stt": true, "embed": [{"dim": 9}], "llm": "yes", "device_state": 0.9})") << "iPhone" << empty;
        // battery_level is stored as given, but the summary caps it at 100%.
        QTest::newRow("huge battery") << QByteArray(R"({"device": "P", "device_state": {"battery_level": 1e300}})")
                                      << "P · 🔋100%" << "P||0|0|0|0|—|1e+300|unknown|0";
        // A negative battery is kept in the field but left out of the summary.
        QTest::newRow("negative battery") << QByteArray(R"({"device": "P", "device_state": {"battery_level": -0.5}})")
                                          << "P" << "P||0|0|0|0|—|-0.5|unknown|0";
        // A dim beyond int range becomes 0 while available stays true, so the summary reads
        // embed(0).
        QTest::newRow("dim too big") << QByteArray(R"({"embed": {"available": true, "dim": 1e12}})")
                                     << "iPhone · embed(0)" << "iPhone||0|1|0|0|—|-1|unknown|0";
    }
    void fromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, summary);
        QFETCH(QString, fields);
        const Capabilities c = Capabilities::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(c.summary(), summary);
        // QString::number prints bools as 1 or 0 and doubles in its default format, which is why
        // the tables expect 0.857 and 1e+300.
        const QString actual = QStringList{c.device, c.system, QString::number(c.sttAvailable), QString::number(c.embedAvailable),
                                           QString::number(c.embedDim), QString::number(c.llmAvailable), c.llmEngine,
                                           QString::number(c.batteryLevel), c.thermal, QString::number(c.lowPowerMode)}
                                   .join('|');
        QCOMPARE(actual, fields);
    }

    void throttling_data()
    {
        // Thermal throttles on serious or critical, matched case-sensitively. Low power mode
        // throttles. The battery throttles below 0.15 but not at 0.15, and a missing battery does
        // not throttle even though it parses as -1.
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<bool>("throttled");
        QTest::newRow("nominal") << QJsonObject{{"thermal", "nominal"}} << false;
        QTest::newRow("serious") << QJsonObject{{"thermal", "serious"}} << true;
        QTest::newRow("critical") << QJsonObject{{"thermal", "critical"}} << true;
        QTest::newRow("Serious") << QJsonObject{{"thermal", "Serious"}} << false;
        QTest::newRow("low power") << QJsonObject{{"low_power_mode", true}} << true;
        QTest::newRow("battery 0.14") << QJsonObject{{"battery_level", 0.14}} << true;
        QTest::newRow("battery 0.15") << QJsonObject{{"battery_level", 0.15}} << false;
        QTest::newRow("battery missing") << QJsonObject{} << false;
    }
    void throttling()
    {
        QFETCH(QJsonObject, state);
        QFETCH(bool, throttled);
        PhoneRig rig;
        QVERIFY(rig.foundAbleAndProbed(withState(state)));
        QVERIFY(rig.service->isReachable());
        QCOMPARE(rig.service->isThrottled(), throttled);
        // Every lane in these replies is available, so canHandleInfer is exactly the opposite of
        // throttled.
        QCOMPARE(rig.service->canHandleInfer(), !throttled);
    }
};
DZ_TEST(iPhoneCapabilitiesTest)

class iPhoneProbeTest : public QObject
{
    Q_OBJECT
private slots:
    void probesAFoundPhoneAndJudgesIt()
    {
        PhoneRig rig;
        QVERIFY(rig.foundAbleAndProbed());
        QCOMPARE(rig.service->capabilities()->summary(), QStringLiteral("iPhone · STT · embed(512) · LLM · 🔋85%"));
        QVERIFY(rig.service->isReachable());
        QVERIFY(!rig.service->isThrottled());
        QVERIFY(rig.service->canHandleSTT() && rig.service->canHandleEmbed() && rig.service->canHandleInfer());
        // The quick-infer cap is inclusive: 200 characters pass and 201 do not.
        QVERIFY(rig.service->canHandleQuickInfer(200));
        QVERIFY(!rig.service->canHandleQuickInfer(201));
        QVERIFY(rig.service->lastProbeAt());
        QVERIFY(!rig.service->lastError());
        // With the hour interval the discovery-triggered probe is the only one.
        QCOMPARE(rig.phone.requestsTo("/capabilities").size(), 1);

        // The phone leaves: nothing is left to judge at once.
        rig.browser->show({});
        QVERIFY(!rig.service->capabilities());
        QVERIFY(!rig.service->isReachable());
        QVERIFY(!rig.service->canHandleSTT() && !rig.service->canHandleEmbed() && !rig.service->canHandleInfer());
    }

    void aFailedProbeKeepsTheRecord()
    {
        PhoneRig rig;
        QVERIFY(rig.foundAbleAndProbed());
        const QDateTime probedAt = *rig.service->lastProbeAt();
        const Capabilities record = *rig.service->capabilities();

        // A route that never answers ends probeCapabilities after probeTimeout (1 s here) with a
        // probe-failed error. The earlier record, probe time and reachability all stay.
        rig.phone.on("GET", "/capabilities").clear().neverAnswer();
        QCoro::waitFor(rig.service->probeCapabilities());
        QVERIFY2(rig.service->lastError().value_or(QString()).startsWith("probe-failed: "),
                 qPrintable(rig.service->lastError().value_or("none")));
        QCOMPARE(*rig.service->capabilities(), record);
        QCOMPARE(*rig.service->lastProbeAt(), probedAt);
        QVERIFY(rig.service->isReachable());

        rig.phone.on("GET", "/capabilities").clear().respond(200, "not json");
        QCoro::waitFor(rig.service->probeCapabilities());
        QCOMPARE(rig.service->lastError(), std::optional<QString>("capabilities: malformed JSON"));
        // A body nested 2000 levels deep ends the same way as plain text: reported as malformed
        // and not applied.
        rig.phone.on("GET", "/capabilities").clear().respond(200, QByteArray(2000, '[') + QByteArray(2000, ']'));
        QCoro::waitFor(rig.service->probeCapabilities());
        QCOMPARE(rig.service->lastError(), std::optional<QString>("capabilities: malformed JSON"));

        // A good probe clears lastError and replaces the record. lastProbeAt may equal the earlier
        // time at clock resolution, hence the >= comparison.
        rig.phone.on("GET", "/capabilities").clear().respondJson(withState({{"thermal", "fair"}}));
        QCoro::waitFor(rig.service->probeCapabilities());
        QVERIFY(!rig.service->lastError());
        QCOMPARE(rig.service->capabilities()->thermal, QStringLiteral("fair"));
        QVERIFY(*rig.service->lastProbeAt() >= probedAt);
    }

    // A slow answer about a phone that has since gone is not applied.
    void aStaleProbeIsDropped()
    {
        PhoneRig rig;
        // The reply is delayed 600 ms. Once the request is seen the phone is removed, and the 1200
        // ms wait lets the late reply arrive. That reply must not restore capabilities.
        rig.phone.on("GET", "/capabilities").respondJson(ablePhone).after(600ms);
        rig.find();
        QTRY_COMPARE(rig.phone.requestsTo("/capabilities").size(), 1);
        rig.browser->show({});
        QTest::qWait(1200);
        QVERIFY(!rig.service->capabilities());
    }

    void probesOnTheTimer()
    {
        auto options = PhoneRig::quick();
        options.probeInterval = 1s;
        PhoneRig rig(true, options);
        QVERIFY(rig.foundAbleAndProbed());
        // With a 1 s interval, a second probe arrives without any further discovery event.
        QTRY_VERIFY(rig.phone.requestsTo("/capabilities").size() >= 2);
        // The production defaults are pinned here, since every rig replaces them.
        QCOMPARE(iPhoneComputeService::Options{}.probeInterval, 60s);
        QCOMPARE(iPhoneComputeService::Options{}.probeTimeout, 5s);
        QCOMPARE(iPhoneComputeService::Options{}.transcribeTimeout, 30s);
        QCOMPARE(iPhoneComputeService::Options{}.embedTimeout, 10s);
        QCOMPARE(iPhoneComputeService::Options{}.inferTimeout, 30s);

        // detach drops capabilities and stops the timer. Over 1.5 s, longer than one interval, no
        // new probe arrives.
        rig.service->detach();
        QVERIFY(!rig.service->capabilities());
        const auto probes = rig.phone.requestsTo("/capabilities").size();
        QTest::qWait(1500);
        QCOMPARE(rig.phone.requestsTo("/capabilities").size(), probes);
    }
};
DZ_TEST(iPhoneProbeTest)

class iPhoneCallsTest : public QObject
{
    Q_OBJECT
private slots:
    void gatedCallsSendNothing()
    {
        PhoneRig rig;
        // Critical thermal throttles the phone. All three lanes, not only the LLM, then refuse
        // with 503 and a message specific to the lane, and nothing is sent.
        QVERIFY(rig.foundAbleAndProbed(withState({{"thermal", "critical"}})));
        const auto stt = QCoro::waitFor(rig.service->transcribe("RIFF"));
        const auto embed = QCoro::waitFor(rig.service->embed("hi"));
        const auto infer = QCoro::waitFor(rig.service->quickInfer("hi", QString()));
        QCOMPARE(stt.error(), (Dazeror::LaneError{"iPhoneCompute", 503, "iPhone STT unavailable"}));
        QCOMPARE(embed.error(), (Dazeror::LaneError{"iPhoneCompute", 503, "iPhone embedding unavailable"}));
        QCOMPARE(infer.error(), (Dazeror::LaneError{"iPhoneCompute", 503, "iPhone LLM unavailable"}));
        QCOMPARE(rig.phone.requestsTo("/stt").size() + rig.phone.requestsTo("/embed").size()
                     + rig.phone.requestsTo("/infer").size(),
                 0);
    }

    void requestsAsTheCompanionExpects()
    {
        PhoneRig rig;
        QVERIFY(rig.foundAbleAndProbed());
        rig.phone.on("POST", "/infer").respondJson({{"text", "short answer"}});
        rig.phone.on("POST", "/stt").respondJson({{"text", "hello"}, {"confidence", 0.75}});
        rig.phone.on("POST", "/embed").respondJson({{"vector", QJsonArray{0.5, "x"}}, {"dim", 2}});

        const auto infer = QCoro::waitFor(rig.service->quickInfer("the prompt", QStringLiteral("the soul")));
        QVERIFY(infer);
        QCOMPARE(infer.value().text, QStringLiteral("short answer"));
        const FakeHttpServer::Request inferRequest = rig.phone.requestsTo("/infer").constFirst();
        QCOMPARE(inferRequest.headers.value("content-type"), QByteArray("application/json"));
        // The second quickInfer argument goes out as the system field next to prompt.
        QCOMPARE(inferRequest.json(), (QJsonObject{{"prompt", "the prompt"}, {"system", "the soul"}}));

        // Sixteen bytes that include a NUL and 0xff. The explicit length keeps the bytes after the
        // NUL, and the body must arrive byte for byte as audio/wav.
        const QByteArray wav("RIFF\x00\x01\xff WAVEfmt ", 16);
        const auto stt = QCoro::waitFor(rig.service->transcribe(wav));
        QVERIFY(stt);
        QCOMPARE(stt.value().text, QStringLiteral("hello"));
        QCOMPARE(stt.value().confidence, 0.75f);
        QCOMPARE(rig.phone.requestsTo("/stt").constFirst().body, wav);
        QCOMPARE(rig.phone.requestsTo("/stt").constFirst().headers.value("content-type"), QByteArray("audio/wav"));

        const auto embed = QCoro::waitFor(rig.service->embed("some text"));
        QVERIFY(embed);
        // The reply's vector mixes a number with a string. The whole vector comes back empty,
        // while dim 2 is still taken from the reply.
        QVERIFY(embed.value().vector.isEmpty());
        QCOMPARE(embed.value().dim, 2);
        QCOMPARE(rig.phone.requestsTo("/embed").constFirst().json(), (QJsonObject{{"text", "some text"}}));

        // Each of the three successful calls counts as one offload, and lastLatencyMs follows the
        // most recent one.
        QCOMPARE(rig.service->totalOffloads(), 3);
        QCOMPARE(rig.service->lastLatencyMs(), std::optional<qint64>(embed.value().elapsedMs));
    }

    void failedRepliesFailTheCall_data()
    {
        // An error field wins over the HTTP status and over a text field. A non-JSON body with
        // status 502 reports that status. A 200 body that is not a JSON object reports a malformed
        // reply. Each case maps to code 500 with an Infer: prefix.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("error text") << 200 << QByteArray(R"({"error":"boom"})") << "Infer: boom";
        QTest::newRow("error text, 500") << 500 << QByteArray(R"({"error":"boom","text":"x"})") << "Infer: boom";
        QTest::newRow("HTML 502") << 502 << QByteArray("<html>Bad gateway</html>") << "Infer: HTTP 502";
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << "Infer: malformed reply";
        QTest::newRow("an array") << 200 << QByteArray("[1]") << "Infer: malformed reply";
    }
    void failedRepliesFailTheCall()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        PhoneRig rig;
        QVERIFY(rig.foundAbleAndProbed());
        rig.phone.on("POST", "/infer").respond(status, body, status == 502 ? "text/html" : "application/json");
        const auto infer = QCoro::waitFor(rig.service->quickInfer("hi", QString()));
        QCOMPARE(infer.error(), (Dazeror::LaneError{"iPhoneCompute", 500, message}));
        // Failed calls neither count as offloads nor set a latency.
        QCOMPARE(rig.service->totalOffloads(), 0);
        QVERIFY(!rig.service->lastLatencyMs());
    }

    void aPhoneThatMisbehavesEndsEachCallInTime_data()
    {
        // 0 never answers, 1 closes the connection, 2 sends bytes that are not HTTP.
        QTest::addColumn<int>("behaviour");
        QTest::newRow("silent") << 0;
        QTest::newRow("closes") << 1;
        QTest::newRow("garbage") << 2;
    }
    void aPhoneThatMisbehavesEndsEachCallInTime()
    {
        QFETCH(int, behaviour);
        PhoneRig rig;
        QVERIFY(rig.foundAbleAndProbed());
        auto &route = rig.phone.on("POST", "/infer");
        if (behaviour == 0)
            route.neverAnswer();
        else if (behaviour == 1)
            route.closeWithoutAnswer();
        else
            route.garbage("\x01\x02 not http at all\r\n\r\n");
        QElapsedTimer clock;
        clock.start();
        const auto infer = QCoro::waitFor(rig.service->quickInfer("hi", QString()));
        QVERIFY(!infer);
        QVERIFY(!infer.error().description.isEmpty());
        // Each behaviour must fail the call well within 10 s; inferTimeout is 2 s here.
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rig.service->totalOffloads(), 0);
    }

    void twoSuccessesCountTwice()
    {
        PhoneRig rig;
        QVERIFY(rig.foundAbleAndProbed());
        // Two queued responses answer the two calls in turn, with the delay set after the second.
        rig.phone.on("POST", "/infer").respondJson({{"text", "one"}}).respondJson({{"text", "two"}}).after(150ms);
        const auto first = QCoro::waitFor(rig.service->quickInfer("a", QString()));
        const auto second = QCoro::waitFor(rig.service->quickInfer("b", QString()));
        QVERIFY(first && second);
        QCOMPARE(rig.service->totalOffloads(), 2);
        QCOMPARE(rig.service->lastLatencyMs(), std::optional<qint64>(second.value().elapsedMs));
        // The later call's elapsedMs is at least the 150 ms delay, so the measured time includes
        // the time the server took.
        QVERIFY(second.value().elapsedMs >= 150);
    }
};
DZ_TEST(iPhoneCallsTest)

class iPhoneApprovalTest : public QObject
{
    Q_OBJECT
private slots:
    void anUnapprovedPhoneGetsNoRequestUntilAllowed()
    {
        PhoneRig rig(false);
        rig.phone.on("GET", "/capabilities").respondJson(ablePhone);
        // Records pendingApprovalChanged emissions from the moment find() runs.
        QSignalSpy pending(rig.service.get(), &iPhoneComputeService::pendingApprovalChanged);
        rig.find();
        // Finding an unapproved name sets the pending approval at once, with no event loop turn.
        QCOMPARE(rig.service->pendingApproval(), std::optional<QString>("Test iPhone"));
        QVERIFY(rig.service->approvalRequested());
        QCOMPARE(rig.service->approvalQuestion(),
                 QStringLiteral("Use the iPhone “Test iPhone” for short replies when this machine runs out of memory?"));
        // Both an explicit probe and a quick infer are refused. The 100 ms wait gives any stray
        // request time to arrive before the check.
        QCoro::waitFor(rig.service->probeCapabilities());
        const auto infer = QCoro::waitFor(rig.service->quickInfer("hi", QString()));
        QCOMPARE(infer.error().code, 503);
        QTest::qWait(100);
        QVERIFY(rig.phone.requests().isEmpty());
        QVERIFY(!rig.service->capabilities());
        QVERIFY(!rig.service->isReachable());
        // Discovery and compute status still tell of the phone.
        QCOMPARE(rig.discovery.peerCount(), 1);
        QVERIFY(rig.status.iphoneReachable());

        // "Not now": no more asking this run, still no traffic.
        rig.service->postponePendingPhone();
        QVERIFY(!rig.service->approvalRequested());
        QCOMPARE(rig.service->pendingApproval(), std::optional<QString>("Test iPhone"));
        // Finding the same phone again after postponing neither asks again nor sends traffic.
        rig.find();
        QVERIFY(!rig.service->approvalRequested());
        QVERIFY(rig.phone.requests().isEmpty());

        // "Allow": kept for good, and the probe follows.
        rig.service->approvePendingPhone();
        // Reading the literal key shows where approvePendingPhone stores the list.
        QCOMPARE(UserDefaults::standard().stringList("dazeror.approvedPhones"), QStringList{"Test iPhone"});
        QVERIFY(!rig.service->pendingApproval());
        // The probe follows approval on its own, without another find().
        QTRY_VERIFY(rig.service->isReachable());
        QCOMPARE(rig.phone.requestsTo("/capabilities").size(), 1);
    }

    // Another name is asked about; the allowed name is not lent to the
    // other phone's address while its own still resolves.
    void approvalBelongsToTheNameAndItsAddress()
    {
        PhoneRig rig(true);
        rig.phone.on("GET", "/capabilities").respondJson(ablePhone);
        // An unapproved name resolves to the same loopback address the approved phone would use.
        rig.browser->show({ServiceBrowser::Result{"Stranger", {}}});
        rig.browser->answer(HostKind::ipv4, QStringLiteral("127.0.0.1"), rig.phone.port());
        QCOMPARE(rig.service->pendingApproval(), std::optional<QString>("Stranger"));
        // Test iPhone is shown but not yet resolved, so the only known address belongs to Stranger
        // and no probe goes out.
        rig.browser->show({ServiceBrowser::Result{"Test iPhone", {}}});
        QCoro::waitFor(rig.service->probeCapabilities());
        QTest::qWait(100);
        QVERIFY(rig.phone.requests().isEmpty());
        QVERIFY(!rig.service->isReachable());

        // Once Test iPhone's own resolution answers, the pending question about Stranger clears
        // and the approved phone is probed.
        rig.browser->answer(HostKind::ipv4, QStringLiteral("127.0.0.1"), rig.phone.port());
        QVERIFY(!rig.service->pendingApproval());
        QTRY_VERIFY(rig.service->isReachable());
    }
};
DZ_TEST(iPhoneApprovalTest)

#include "tst_iPhoneComputeService.moc"
