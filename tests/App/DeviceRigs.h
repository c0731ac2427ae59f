#pragma once

#include "support/FakeHttpServer.h"
#include "support/FakeServiceBrowser.h"
#include "support/PatientWaits.h"

#include "Core/AppPaths.h"
#include "Fleet/ComputeStatusService.h"
#include "Fleet/DazerorPeerDiscovery.h"
#include "Fleet/iPhoneComputeService.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>

// The devices around the studio as the header's chips meet them: a glasses
// companion's scene captions and a paired phone's compute server.

// A glasses companion's realtime record with one scene caption.
inline void writeGlassesScene(const QString &caption)
{
    QVERIFY(QDir().mkpath(AppPaths::learningDir()));
    QFile file(AppPaths::learningDir() + "/glasses-realtime-chips.jsonl");
    QVERIFY(file.open(QIODevice::Append));
    const QJsonObject record{{"kind", "realtime-glasses"}, {"frame_captions", QJsonArray{caption}}};
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + "\n");
}

inline const QJsonObject ablePhone{
    {"device", "Studio iPhone"},
    {"stt", QJsonObject{{"available", true}}},
    {"embed", QJsonObject{{"available", true}, {"dim", 512}}},
    {"llm", QJsonObject{{"available", true}, {"engine", "x"}}},
    {"device_state", QJsonObject{{"battery_level", 0.85}, {"thermal", "nominal"}, {"low_power_mode", false}}},
};

// The paired phone's compute server on 127.0.0.1, found under an approved name.
struct PairedPhone
{
    FakeHttpServer phone;
    FakeServiceBrowser *browser = new FakeServiceBrowser;
    ComputeStatusService status;
    DazerorPeerDiscovery discovery{std::unique_ptr<ServiceBrowser>(browser)};
    iPhoneComputeService service{quick()};

    PairedPhone()
    {
        UserDefaults::standard().setValue(iPhoneComputeService::approvedPhonesKey, QStringList{"Studio iPhone"});
        discovery.attach(&status);
        service.attach(&discovery);
    }
    static iPhoneComputeService::Options quick()
    {
        iPhoneComputeService::Options options;
        options.probeInterval = std::chrono::hours(1);
        options.probeTimeout = std::chrono::seconds(5);
        return options;
    }
    // Finds the phone answering with `reply` and waits for its record.
    bool find(const QJsonObject &reply)
    {
        phone.on("GET", "/capabilities").clear().respondJson(reply);
        browser->show({ServiceBrowser::Result{"Studio iPhone", {}}});
        browser->answer(ServiceBrowser::Resolution::HostKind::ipv4, QStringLiteral("127.0.0.1"), phone.port());
        return QTest::qWaitFor([&] { return service.capabilities() && service.isReachable(); }, patientWaitMs);
    }
};

