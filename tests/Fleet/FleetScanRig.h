#pragma once

// A local network made of loopback addresses: a fake `ip` that lists them as
// neighbours, and fake Ollama servers that share one port on some of them.

#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

#include "Fleet/FleetScanService.h"
#include "Platform/Endpoints.h"
#include "Platform/HostFacts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace FleetScanRig {

inline const QStringList neighbourArguments{"-4", "neigh", "show"};
inline const QStringList gatewayArguments{"-4", "route", "show", "default"};

// "127.0.0.5" → "127.0.0.5 dev lo lladdr 02:00:00:00:00:05 REACHABLE"
inline QString neighbourLine(const QString &address)
{
    const QString last = address.section(QLatin1Char('.'), 3);
    return QStringLiteral("%1 dev lo lladdr 02:00:00:00:%2:%3 REACHABLE")
        .arg(address, address.section(QLatin1Char('.'), 2, 2).rightJustified(2, QLatin1Char('0')),
             last.rightJustified(2, QLatin1Char('0')));
}

inline HostFacts workstation()
{
    HostFacts facts;
    facts.cpuBrand = QStringLiteral("AMD Ryzen 7 7700");
    facts.cpuCores = 16;
    facts.memoryBytes = 17'179'869'184; // 16 GiB
    facts.machineType = QStringLiteral("x86_64");
    facts.rootCapacityBytes = 512'110'190'592;
    facts.hostName = QStringLiteral("ws");
    return facts;
}

// Installs the fake `ip` and points the endpoint table at it. With a gate,
// every call waits until the test opens it.
inline QString installIp(FakeTools &tools, const QStringList &neighbours, const QString &gateway,
                         const QString &gate = {})
{
    FakeTools::Tool &ip = tools.add(QStringLiteral("ip"));
    if (!gate.isEmpty())
        ip.waitFor(gate);
    for (const QString &address : neighbours)
        ip.printLineWhen(neighbourArguments, neighbourLine(address));
    ip.printLineWhen(neighbourArguments, QStringLiteral("127.0.0.99 dev lo  INCOMPLETE"));
    if (!gateway.isEmpty())
        ip.printLineWhen(gatewayArguments, QStringLiteral("default via %1 dev lo proto static").arg(gateway));
    const QString path = ip.install();
    TempHome::overrideEndpoint(Endpoints::ipTool, path);
    return path;
}

// The network the scan tests share: 127.0.0.2 (the gateway) runs Ollama,
// 127.0.0.3 answers 404, 127.0.0.4 accepts and never answers, and nothing
// listens on 127.0.0.5 and 127.0.0.10.
struct LoopbackLan
{
    static inline const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.10"};

    FakeTools tools;
    FakeHttpServer router{QStringLiteral("127.0.0.2")};
    FakeHttpServer notOllama{QStringLiteral("127.0.0.3"), router.port()};
    FakeHttpServer silent{QStringLiteral("127.0.0.4"), router.port()};

    explicit LoopbackLan(const QString &gate = {})
    {
        router.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});
        notOllama.on("GET", "/api/tags").respond(404, "404 page not found", "text/plain");
        silent.on("GET", "/api/tags").neverAnswer();
        installIp(tools, addresses, QStringLiteral("127.0.0.2"), gate);
    }

    FleetScanService::Options options(const HostFacts &facts = workstation()) const
    {
        FleetScanService::Options options;
        options.hostFacts = [facts] { return facts; };
        options.ollamaPort = router.port();
        return options;
    }
};

} // namespace FleetScanRig
