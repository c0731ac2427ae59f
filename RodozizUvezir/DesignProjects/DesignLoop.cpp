#include "DesignLoop.h"

#include <QMetaEnum>

QString DesignLoop::stopReasonName(StopReason reason)
{
    return QString::fromLatin1(QMetaEnum::fromType<StopReason>().valueToKey(int(reason)));
}
