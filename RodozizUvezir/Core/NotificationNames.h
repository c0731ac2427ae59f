#pragma once

#include <QString>
#include <QVariantMap>

// Names of the notifications that travel between distant parts of the studio
// on NotificationCenter, used exactly as they stand. QML sees the same table
// as the NotificationNames singleton, so a new name goes into both the
// constants and forQml().
namespace NotificationNames {

inline const QString dazerorReopenSetup = QStringLiteral("DazerorReopenSetup");
inline const QString dazerorOpenModelBrowser = QStringLiteral("dazeror.openModelBrowser");
inline const QString dazerorFocusSetupAuth = QStringLiteral("dazeror.focusSetupAuth");
inline const QString dazerorOpenOBrain = QStringLiteral("dazeror.openOBrain");
// The lineage overlay; the window menu's command and the tool strip post it.
inline const QString dazerorOpenLineage = QStringLiteral("dazeror.openLineage");
inline const QString dazerorTrainedAdapterUpdated = QStringLiteral("dazeror.trainedAdapterUpdated");
inline const QString dazerorSoulChanged = QStringLiteral("dazeror.soulChanged");
// Each routed reply; nothing in the studio listens yet, the brain views will.
inline const QString dazerorRouteDidResolve = QStringLiteral("dazeror.routeDidResolve");
// Posted by the adapter pruner after each run; its user information is not read.
inline const QString dazerorAdaptersPruned = QStringLiteral("dazerorAdaptersPruned");
// Each keyring write or delete of the keychain helper; "account" names the
// account (the key itself is never posted).
inline const QString dazerorKeychainDidChange = QStringLiteral("dazeror.keychainDidChange");
// Each folder newly connected as a data source; no user information.
inline const QString dazerorSourcesChanged = QStringLiteral("dazeror.sourcesChanged");

// The critic badge's click: the main window opens the Reviewer's drawer.
inline const QString dazerorOpenCriticDrawer = QStringLiteral("dazeror.openCriticDrawer");

// A change of smart-glasses pairing: "paired" (bool) and, while paired, "name".
inline const QString dazerorGlassesAudioPairingChanged = QStringLiteral("dazeror.glassesAudioPairingChanged");

// A daily brief's video played to its end; no object, no user information.
// The brief's sheet closes itself on it, whoever posted it.
inline const QString briefingDidEnd = QStringLiteral("RodozizUvezir.briefingDidEnd");

// Constant name → notification name, for the QML singleton.
inline QVariantMap forQml()
{
    return {
        {QStringLiteral("dazerorReopenSetup"), dazerorReopenSetup},
        {QStringLiteral("dazerorOpenModelBrowser"), dazerorOpenModelBrowser},
        {QStringLiteral("dazerorFocusSetupAuth"), dazerorFocusSetupAuth},
        {QStringLiteral("dazerorOpenOBrain"), dazerorOpenOBrain},
        {QStringLiteral("dazerorOpenLineage"), dazerorOpenLineage},
        {QStringLiteral("dazerorTrainedAdapterUpdated"), dazerorTrainedAdapterUpdated},
        {QStringLiteral("dazerorSoulChanged"), dazerorSoulChanged},
        {QStringLiteral("dazerorRouteDidResolve"), dazerorRouteDidResolve},
        {QStringLiteral("dazerorAdaptersPruned"), dazerorAdaptersPruned},
        {QStringLiteral("dazerorKeychainDidChange"), dazerorKeychainDidChange},
        {QStringLiteral("dazerorSourcesChanged"), dazerorSourcesChanged},
        {QStringLiteral("dazerorOpenCriticDrawer"), dazerorOpenCriticDrawer},
        {QStringLiteral("dazerorGlassesAudioPairingChanged"), dazerorGlassesAudioPairingChanged},
        {QStringLiteral("briefingDidEnd"), briefingDidEnd},
    };
}

} // namespace NotificationNames
