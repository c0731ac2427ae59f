#include "ModelsQmlTypes.h"

#include "BrainDownloadManager.h"
#include "BrainPickerPresenter.h"

#include <QQmlEngine>

void registerModelsQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<BrainPickerPresenter>("RodozizUvezir", 1, 0, "BrainPickerPresenter");
        qmlRegisterUncreatableType<BrainDownloadManager>("RodozizUvezir", 1, 0, "BrainDownloadManager",
                                                         QStringLiteral("made by the application"));
        return true;
    }();
    Q_UNUSED(registered);
}
