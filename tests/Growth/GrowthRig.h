/*
 * Shared growth test helpers: canned daemon bodies, a FakeGrowthDaemon that points the growth
 * daemon endpoint at a loopback fake, a helper that points it at a closed port, and fetchNow,
 * which runs AgentGrowthAPI::get to completion. The endpoint is overridden in the FakeGrowthDaemon
 * constructor, so the daemon must be created before the code under test reads
 * Endpoints::growthDaemon.
 */
#pragma once

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Growth/AgentGrowthAPI.h"
#include "Platform/Endpoints.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

#include <optional>

// Lets QTest data columns and QFETCH carry std::optional<qint64>, as the meter's into-level column
// does.
Q_DECLARE_METATYPE(std::optional<qint64>)

// Bodies of the growth daemon as it documents them.
namespace GrowthBodies {

// Has no xp_into_level key, so callers insert it when a case needs one.
inline QJsonObject progress(qint64 level = 3, qint64 xp = 120, qint64 toNext = 80)
{
    return {{"level", level}, {"xp", xp}, {"xp_to_next", toNext}, {"unlocks", QJsonArray()}};
}

// The items go from fully described down to a name alone, and one skill has an empty uses list, so
// parsers meet every missing field.
inline QJsonObject toolkit()
{
    return {{"items",
             QJsonArray{QJsonObject{{"id", "t1"}, {"name", "Figma bridge"}, {"kind", "plugin"},
                                    {"what", "Reads frames"}, {"maturity", "stable"}},
                        QJsonObject{{"name", "Palette tool"}, {"kind", "script"}},
                        QJsonObject{{"name", "Sketchpad"}}}},
            {"skills", QJsonArray{QJsonObject{{"name", "Grid layouts"}, {"confidence", 0.875},
                                              {"how", "Twelve columns"}, {"uses", QJsonArray{"a", "b"}}},
                                  QJsonObject{{"name", "Type scales"}, {"uses", QJsonArray()}}}}};
}

// Daily entries are newest first, and the second competitor has only a name.
inline QJsonObject learning()
{
    return {{"aspirational_targets", QJsonArray{"Ship a design system"}},
            {"competition_analysis",
             QJsonArray{QJsonObject{{"competitor", "Rival"}, {"where_they_lead", "Speed"}, {"our_gap", "Polish"}},
                        QJsonObject{{"competitor", "Other"}}}},
            {"daily_status", QJsonArray{QJsonObject{{"date", "2026-01-05"}, {"learned", "Grids"}},
                                        QJsonObject{{"date", "2026-01-04"}, {"learned", "Type"}}}}};
}

// All three keys are present with empty arrays, which differs from a body with the keys missing.
inline QJsonObject emptyLearning()
{
    return {{"aspirational_targets", QJsonArray()}, {"competition_analysis", QJsonArray()},
            {"daily_status", QJsonArray()}};
}

} // namespace GrowthBodies

// The growth daemon played by a fake on an ephemeral loopback port.
struct FakeGrowthDaemon
{
    FakeHttpServer server;

    FakeGrowthDaemon() { TempHome::overrideEndpoint(Endpoints::growthDaemon, server.baseUrl().toString()); }

    FakeHttpServer::Route &progress(const QString &agent = QStringLiteral("designer"))
    {
        return server.on("GET", "/api/agent/" + agent + "/progress");
    }
    FakeHttpServer::Route &toolkit(const QString &agent = QStringLiteral("designer"))
    {
        return server.on("GET", "/api/agent/" + agent + "/toolkit");
    }
    FakeHttpServer::Route &learning(const QString &agent = QStringLiteral("designer"))
    {
        return server.on("GET", "/api/agent/" + agent + "/learning");
    }
    FakeHttpServer::Route &feed() { return server.on("GET", "/api/growth/feed"); }
    // The fake's request list size narrowed to int.
    int requestsTo(const QString &path) const { return int(server.requestsTo(path).size()); }
};

// A closed port for a daemon that is not running.
inline void pointGrowthDaemonNowhere()
{
    // The fake is destroyed on return, so the endpoint is left at an address it no longer listens
    // on.
    FakeHttpServer closed;
    const QString address = closed.baseUrl().toString();
    TempHome::overrideEndpoint(Endpoints::growthDaemon, address);
}

template <typename T>
AgentRemoteState<T> fetchNow(const QString &path)
{
    std::optional<AgentRemoteState<T>> state = QCoro::waitFor(AgentGrowthAPI::get<T>(path));
    // An empty optional becomes a failed state reading cancelled, so callers always get a state
    // back.
    return state.value_or(AgentRemoteState<T>::failed(QStringLiteral("cancelled")));
}
