#pragma once

#include "Lanes/AppleIntelligenceService.h"

#include <QString>

// What the setup page's on-device model row shows for an availability and the
// model in use: an icon name, a colour role ("success", "yellow", "blue",
// "textSecondary") and a sentence. Reasons are compared exactly.
struct AppleIntelligenceStatus
{
    QString icon;
    QString colourRole;
    QString text;

    static AppleIntelligenceStatus forAvailability(const AppleIntelligenceAvailability &availability,
                                                   const QString &modelInUse = {});

    friend bool operator==(const AppleIntelligenceStatus &, const AppleIntelligenceStatus &) = default;
};
