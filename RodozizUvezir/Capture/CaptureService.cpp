#include "CaptureService.h"

namespace {

CaptureService::GapFunction &gapFunction()
{
    static CaptureService::GapFunction function;
    return function;
}

} // namespace

bool CaptureService::looksLikeCapabilityGap(const QString &reply)
{
    const GapFunction &function = gapFunction();
    return function && function(reply);
}

void CaptureService::setCapabilityGapFunction(GapFunction function)
{
    gapFunction() = std::move(function);
}
