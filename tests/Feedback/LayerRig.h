#pragma once

#include "FeedbackRig.h"

#include "Core/AppPaths.h"
#include "Feedback/AnnotationLayerController.h"
#include "Feedback/AppAnnotationStore.h"
#include "Feedback/DazerorApplyService.h"
#include "Feedback/SourceEditorService.h"

// The three real services over the temporary home and a fake checkout, with
// the layer's controller on them and a quit hook that only counts.
struct LayerRig
{
    FakeCheckout checkout;
    AppAnnotationStore store;
    DazerorApplyService apply;
    SourceEditorService editor{checkout.sources(), checkout.root};
    AnnotationLayerController controller;
    int quits = 0;

    LayerRig()
    {
        editor.setQuitHook([this] { ++quits; });
        // Above the largest process id: the relaunch finds the old studio gone.
        editor.setRelaunchWaitsFor(4194305);
        controller.attach(&store, &editor, &apply);
        controller.setLayerWidth(1280);
        controller.setLayerHeight(800);
        controller.setPollInterval(0.1);
        checkout.writeSource("a.cpp", "int a = 1;\n");
        checkout.writeBuildScript("echo built\n");
        checkout.installProgram();
    }

    QString inboxBase() const { return AppPaths::dazerorApplyInbox() + QStringLiteral("/inbox-dazeror-design"); }
    QStringList inboxRequests() const
    {
        return QDir(inboxBase() + QStringLiteral("/inbox")).entryList({QStringLiteral("*.req.json")}, QDir::Files);
    }
    QString statusText() const { return editor.status().text; }
};
