/*
 * Registers the design views' C++ types with the QML engine, once per process, under the studio's
 * module at version 1.0. Creatable types can be declared in QML. Uncreatable types can only appear
 * as property and signal types, and carry a reason message. The two singletons differ in
 * ownership: each engine gets its own palette, while every engine shares one C++-owned profile.
 * Q_CONSTRUCTOR_FUNCTION runs the registration at library load, and the function-local static
 * makes any later call do nothing.
 */
#include "DesignProjectsQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "DesignProjects/CriticLink.h"
#include "DesignProjects/CriticPresentation.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "DesignProjects/ThumbnailLoader.h"
#include "DesignProjects/ThumbnailProfile.h"
#include "DesignProjects/VariantListModel.h"
#include "DesignProjects/VariantsRowState.h"
#include "DesignProjects/VariantsService.h"

#include <QQmlEngine>

void registerDesignProjectsQmlTypes()
{
    // The lambda runs on the first call only, because static initialisation happens once, so no
    // type is registered twice.
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<VariantsRowState>(moduleUri, 1, 0, "VariantsRowState");
        qmlRegisterType<ThumbnailLoader>(moduleUri, 1, 0, "ThumbnailLoader");
        // QML may name this type, but declaring one fails with the given message as the reason.
        qmlRegisterUncreatableType<VariantListModel>(moduleUri, 1, 0, "VariantListModel",
                                                     QStringLiteral("owned by the variants service"));
        qmlRegisterUncreatableType<VariantsService>(moduleUri, 1, 0, "VariantsService",
                                                    QStringLiteral("made by the application"));
        qmlRegisterUncreatableType<DesignCritic>(moduleUri, 1, 0, "DesignCritic",
                                                 QStringLiteral("made by the application"));
        qmlRegisterUncreatableType<DesignLoop>(moduleUri, 1, 0, "DesignLoop",
                                               QStringLiteral("made by the application"));
        qmlRegisterType<CriticLink>(moduleUri, 1, 0, "CriticLink");
        qmlRegisterSingletonType<CriticPalette>(moduleUri, 1, 0, "CriticPalette",
                                                [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                    // A new palette for each engine that asks. It is
                                                    // returned without an ownership call, so the QML
                                                    // engine owns it and deletes it.
                                                    return new CriticPalette;
                                                });
        qmlRegisterSingletonType<ThumbnailProfile>(moduleUri, 1, 0, "ThumbnailProfile",
                                                   [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                       // Every engine gets the same process-wide instance.
                                                       auto *profile = &ThumbnailProfile::shared();
                                                       // The shared profile outlives any one engine. C++
                                                       // ownership keeps an engine from deleting it when
                                                       // the engine is torn down.
                                                       QJSEngine::setObjectOwnership(profile, QJSEngine::CppOwnership);
                                                       return profile;
                                                   });
        return true;
    }();
    // Only silences the warning for a variable whose initialiser is all that matters.
    Q_UNUSED(registered);
}

// The chat column builds the row from a layout that does not know it: its
// types are there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerDesignProjectsQmlTypes)
