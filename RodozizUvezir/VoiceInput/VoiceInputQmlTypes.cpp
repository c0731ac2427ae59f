/*
 * Registers the voice overlay's two view-state types in the studio's QML module as version 1.0;
 * the static initialiser makes repeated calls register them only once.
 */
#include "VoiceInputQmlTypes.h"

#include "MoshiVoiceState.h"
#include "VoiceModeViewState.h"

#include "Core/QmlEnvironment.h"

#include <QQmlEngine>

void registerVoiceInputQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<VoiceModeViewState>(QmlEnvironment::moduleUri, 1, 0, "VoiceModeViewState");
        qmlRegisterType<MoshiVoiceState>(QmlEnvironment::moduleUri, 1, 0, "MoshiVoiceState");
        return true;
    }();
    Q_UNUSED(registered);
}
