/*
 * Maps each RemoteKind to the lowercase name the views compare against.
 */
#include "AgentRemoteState.h"

QString remoteKindName(RemoteKind kind)
{
    switch (kind) {
    case RemoteKind::Loading:
        return QStringLiteral("loading");
    case RemoteKind::Hidden:
        return QStringLiteral("hidden");
    case RemoteKind::Loaded:
        return QStringLiteral("loaded");
    case RemoteKind::Failed:
        return QStringLiteral("failed");
    }
    // A value outside the enum gives an empty name.
    return {};
}
