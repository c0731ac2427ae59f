/*
 * Registers the radar page's QML types when the library loads. The page model and the
 * add-competitor form can be created from QML. The radar service, its list model and the filter
 * model are uncreatable, so QML reaches them only through the objects that make them.
 */
#include "Core/QmlEnvironment.h"
#include "Radar/AddCompetitorForm.h"
#include "Radar/CompetitorListModel.h"
#include "Radar/CompetitorRadarService.h"
#include "Radar/RadarPageModel.h"

#include <QQmlEngine>

namespace {

void registerRadarQmlTypes()
{
    // The static initialiser runs the registrations once, however often the function is called;
    // the flag exists only to trigger that single run.
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<RadarPageModel>(moduleUri, 1, 0, "RadarPageModel");
        qmlRegisterType<AddCompetitorForm>(moduleUri, 1, 0, "AddCompetitorForm");
        qmlRegisterUncreatableType<CompetitorRadarService>(moduleUri, 1, 0, "CompetitorRadarService",
                                                           QStringLiteral("made by the market radar page"));
        qmlRegisterUncreatableType<CompetitorListModel>(moduleUri, 1, 0, "CompetitorListModel",
                                                        QStringLiteral("made by the radar service"));
        qmlRegisterUncreatableType<CompetitorFilterModel>(moduleUri, 1, 0, "CompetitorFilterModel",
                                                          QStringLiteral("made by the market radar page"));
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// The hosts find the market radar page by file name alone, so its models are
// there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerRadarQmlTypes)
