#pragma once

class MobileAppServerService;
class QObject;

// The phone web-app server as the studio runs it: the routing daemon's route
// endpoint, the trained-brain registry and the token in the keyring.
namespace PhoneWebAppServer {

MobileAppServerService *make(QObject *parent);

} // namespace PhoneWebAppServer
