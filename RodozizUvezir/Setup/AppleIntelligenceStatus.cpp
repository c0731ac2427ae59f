/*
 * Maps the on-device model's availability, and the model in use, to the setup row's icon, colour
 * role and sentence. Available shows either the model in use or a "detected" line. Two fixed
 * reason keys and three local-server reasons each get a yellow or blue row. Any other kind or
 * reason falls through to the grey "not available" row.
 */
#include "AppleIntelligenceStatus.h"

namespace {

bool isLocalServerReason(const QString &reason)
{
    using Reason = SystemLanguageModel::UnavailableReason;
    // The reasons are matched against the service's own reason texts, so a change in that wording
    // changes which row shows.
    for (const Reason actionable : {Reason::NoLocalModelServer, Reason::NoChatModelInstalled,
                                    Reason::NamedModelNotInstalled}) {
        if (reason == AppleIntelligenceService::reasonText(actionable))
            return true;
    }
    return false;
}

} // namespace

AppleIntelligenceStatus AppleIntelligenceStatus::forAvailability(const AppleIntelligenceAvailability &availability,
                                                                 const QString &modelInUse)
{
    using Kind = AppleIntelligenceAvailability::Kind;
    const QString name = AppleIntelligenceService::displayName;
    if (availability.kind == Kind::Available) {
        // An empty modelInUse reads "<name> detected"; otherwise it reads "<name>: <model>".
        const QString detected = modelInUse.isEmpty() ? name + QStringLiteral(" detected")
                                                      : name + QStringLiteral(": ") + modelInUse;
        return {QStringLiteral("circle.fill"), QStringLiteral("success"),
                detected + QStringLiteral(" — your Companion uses it automatically.")};
    }
    if (availability.kind == Kind::Unavailable) {
        // These two reasons are compared with fixed keys rather than with the service's reason
        // text.
        if (availability.reason == QLatin1String("appleIntelligenceNotEnabled"))
            return {QStringLiteral("circle.fill"), QStringLiteral("yellow"),
                    name + QStringLiteral(" available but disabled. Turn it on in the system's settings.")};
        if (availability.reason == QLatin1String("modelNotReady"))
            return {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("blue"),
                    name + QStringLiteral(" is getting ready — check back shortly.")};
        // The user can mend these: the reason says how.
        if (isLocalServerReason(availability.reason))
            return {QStringLiteral("circle.fill"), QStringLiteral("yellow"),
                    name + QStringLiteral(" unavailable. ") + availability.reason};
    }
    return {QStringLiteral("info.circle"), QStringLiteral("textSecondary"),
            name + QStringLiteral(" is not available on this machine.")};
}
