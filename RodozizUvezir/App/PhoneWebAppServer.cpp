/*
 * Builds the phone web-app server from studio callbacks: the routing client's route URL, a check
 * of daemon replies, and a brain list that is read from the trained-brain registry each time it is
 * asked for.
 */
#include "PhoneWebAppServer.h"

#include "Adapters/TrainedBrainRegistry.h"
#include "Fleet/MobileAppServerService.h"
#include "Lanes/DazerorRouterClient.h"

namespace PhoneWebAppServer {

MobileAppServerService *make(QObject *parent)
{
    MobileAppServerService::Options options;
    options.routeURL = DazerorRouterClient::routeURL();
    // The phone takes what the studio's own chat would take from the daemon.
    options.isRouteAnswer = [](const QJsonObject &reply) {
        return DazerorRouterClient::routeReply(reply, QString()).has_value();
    };
    // Each brain is copied field by field into the server's own type: agent, id and label.
    options.latestBrains = [] {
        QList<MobileAppServerService::Brain> brains;
        for (const TrainedBrainRegistry::Brain &brain : TrainedBrainRegistry::latestBrains())
            brains.append({brain.agent, brain.id, brain.label});
        return brains;
    };
    return new MobileAppServerService(std::move(options), parent);
}

} // namespace PhoneWebAppServer
