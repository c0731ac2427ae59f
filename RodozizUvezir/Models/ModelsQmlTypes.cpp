#include "ModelsQmlTypes.h"

#include "BrainDownloadManager.h"
#include "BrainPickerPresenter.h"
#include "LMStudioCatalogService.h"
#include "ModelBrowserRows.h"
#include "ModelCatalogService.h"
#include "ModelInstallerService.h"
#include "OllamaCatalogService.h"

#include <QQmlEngine>

namespace {

constexpr char moduleUri[] = "RodozizUvezir";

template<typename T>
void registerMadeByApplication(const char *name)
{
    qmlRegisterUncreatableType<T>(moduleUri, 1, 0, name, QStringLiteral("made by the application"));
}

} // namespace

void registerModelsQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<BrainPickerPresenter>(moduleUri, 1, 0, "BrainPickerPresenter");
        qmlRegisterType<ModelBrowserRows>(moduleUri, 1, 0, "ModelBrowserRows");
        registerMadeByApplication<BrainDownloadManager>("BrainDownloadManager");
        registerMadeByApplication<ModelCatalogService>("ModelCatalogService");
        registerMadeByApplication<ModelInstallerService>("ModelInstallerService");
        registerMadeByApplication<OllamaCatalogService>("OllamaCatalogService");
        registerMadeByApplication<LMStudioCatalogService>("LMStudioCatalogService");
        return true;
    }();
    Q_UNUSED(registered);
}

// A view anywhere in the module may name the model services' types (the model
// browser's presenter sits in the main window's layout): they are there as soon
// as the library is.
Q_CONSTRUCTOR_FUNCTION(registerModelsQmlTypes)
