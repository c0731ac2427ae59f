#include "AppleIntelligenceStatus.h"

AppleIntelligenceStatus AppleIntelligenceStatus::forAvailability(const AppleIntelligenceAvailability &availability)
{
    using Kind = AppleIntelligenceAvailability::Kind;
    if (availability.kind == Kind::Available)
        return {QStringLiteral("circle.fill"), QStringLiteral("success"),
                QStringLiteral("Apple Intelligence detected — your Companion uses it automatically.")};
    if (availability.kind == Kind::Unavailable) {
        if (availability.reason == QLatin1String("appleIntelligenceNotEnabled"))
            return {QStringLiteral("circle.fill"), QStringLiteral("yellow"),
                    QStringLiteral("Apple Intelligence available but disabled. Enable in System Settings → "
                                   "Apple Intelligence & Siri.")};
        if (availability.reason == QLatin1String("modelNotReady"))
            return {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("blue"),
                    QStringLiteral("Apple Intelligence is preparing its on-device model — check back shortly.")};
    }
    // Linux has no on-device system model: every other answer says so.
    return {QStringLiteral("info.circle"), QStringLiteral("textSecondary"),
            QStringLiteral("Apple Intelligence is not available on Linux.")};
}
