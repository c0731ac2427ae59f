#include "CastPageQmlTypes.h"

#include "Cast/CastCardModel.h"
#include "Cast/CastHello.h"
#include "Cast/CastPageController.h"
#include "Core/QmlEnvironment.h"

#include <QQmlEngine>

void registerCastPageQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qRegisterMetaType<CastPage::CastDef>();
        qRegisterMetaType<CastPage::CastSkill>();
        qmlRegisterType<CastPageController>(moduleUri, 1, 0, "CastPageController");
        qmlRegisterType<CastCardModel>(moduleUri, 1, 0, "CastCardModel");
        qmlRegisterType<CastHello>(moduleUri, 1, 0, "CastHello");
        return true;
    }();
    Q_UNUSED(registered);
}

// The onboarding shell builds the page by its file name alone, so its types
// are there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerCastPageQmlTypes)
