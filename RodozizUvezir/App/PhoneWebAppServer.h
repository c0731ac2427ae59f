#pragma once

class MobileAppServerService;
class QObject;

// The phone web-app server as the studio runs it: the routing daemon's route
// endpoint and its reading of replies, the trained-brain registry, the
// "Local only" switch and the token in the keyring.
namespace PhoneWebAppServer {

MobileAppServerService *make(QObject *parent);

} // namespace PhoneWebAppServer
