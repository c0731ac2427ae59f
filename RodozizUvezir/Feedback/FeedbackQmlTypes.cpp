/*
 * Registers the note and rebuild-status types with the meta-type system, and the annotation layer
 * controller as a QML type.
 */
#include "FeedbackQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Feedback/AnnotationLayerController.h"
#include "Feedback/AppAnnotation.h"
#include "Feedback/SourceEditorService.h"

#include <QQmlEngine>

void registerFeedbackQmlTypes()
{
    // A function-local static runs its initializer once, so repeated calls register nothing a
    // second time.
    static const bool registered = [] {
        qRegisterMetaType<AppAnnotation>();
        qRegisterMetaType<SourceEditorService::RebuildStatus>();
        qmlRegisterType<AnnotationLayerController>(QmlEnvironment::moduleUri, 1, 0, "AnnotationLayerController");
        return true;
    }();
    Q_UNUSED(registered);
}
