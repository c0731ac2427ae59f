import QtQuick
import RodozizUvezir

// The window's root view: the one screen the profile's first-run flags call
// for, the companion's place above it and the annotation layer in front of
// everything. A new screen cross-fades in over the router's transition; the
// first one, and any screen while nothing is shown yet, appears at once.
// Every screen is built anew, without arguments, each time it is shown.
Item {
    id: shell
    objectName: "onboardingShell"

    readonly property OnboardingRouter router: stageRouter
    // The screen on show: its stage's view, or the stand-in in its place.
    property Item screen: null
    property string shownStage: ""
    readonly property Item mainWindow: shownStage === "mainWindow" ? screen : null
    // What the window paints behind the screens.
    readonly property string colorScheme: mainWindow !== null && mainWindow.colorScheme !== undefined
                                          ? mainWindow.colorScheme : "dark"
    // The main window's open panels and overlays take Escape before the menu.
    readonly property bool holdsEscape: mainWindow !== null && mainWindow.holdsEscape === true

    readonly property url chipSource: stageRouter.screenUrl("CompanionPresenceView")
    readonly property url annotationSource: stageRouter.screenUrl("AppAnnotationLayer")

    OnboardingRouter {
        id: stageRouter
        // A burst of changes settles before a screen is built: one per stage.
        onStageChanged: Qt.callLater(shell.showStage)
    }

    Component.onCompleted: showStage()

    function showStage() {
        const stage = stageRouter.stage
        if (stage === shownStage)
            return
        // A stage reached by a change of no keyed value (the last of a burst)
        // shows at once, as it would have without the burst.
        const ms = typeof stageRouter.transitionMs === "number" ? stageRouter.transitionMs : 0
        const animated = screen !== null && ms > 0
        const slot = slotComponent.createObject(stageLayer, { stage: stage, opacity: animated ? 0 : 1 })
        const built = buildScreen(stageRouter.screenType, stage, slot)
        for (let i = 0; i < stageLayer.children.length; ++i) {
            const old = stageLayer.children[i]
            if (old !== slot)
                old.leave(animated ? ms : 0)
        }
        if (animated)
            slot.fade(1, ms)
        shownStage = stage
        screen = built
    }

    function buildScreen(typeName, stage, slot) {
        const source = stageRouter.screenUrl(typeName)
        let item = null
        if (source.toString() !== "") {
            const component = Qt.createComponent(source)
            if (component.status === Component.Ready)
                item = component.createObject(slot)
            if (item === null)
                stageRouter.reportScreenFailure(typeName, component.status === Component.Error
                                                ? component.errorString() : "the view could not be built")
        }
        if (item === null)
            item = standInComponent.createObject(slot, { stage: stage })
        item.anchors.fill = slot
        return item
    }

    Component {
        id: standInComponent
        OnboardingStandIn {}
    }

    // One screen's place: it fades in, or fades out and goes.
    Component {
        id: slotComponent
        Item {
            id: slot
            property string stage
            property bool leaving: false
            anchors.fill: parent

            function fade(to, ms) {
                fader.stop()
                fader.to = to
                fader.duration = ms
                fader.start()
            }
            function leave(ms) {
                leaving = true
                if (ms > 0)
                    fade(0, ms)
                else
                    slot.destroy()
            }

            NumberAnimation {
                id: fader
                objectName: "fader"
                // Stays 0 for a screen that showed at once.
                duration: 0
                target: slot
                property: "opacity"
                easing.type: Easing.InOutQuad
                onFinished: if (slot.leaving) slot.destroy()
            }
        }
    }

    // Over a first-run screen the chip and its line take a band of their
    // own at the window's foot, so they cover none of the screen's controls;
    // the screen keeps the height above it.
    readonly property real chipBand: chip.item !== null && stageRouter.stage !== "mainWindow"
                                     ? chip.item.height + 36 + 16 : 0

    Item {
        id: stageLayer
        objectName: "stageLayer"
        anchors.fill: parent
        anchors.bottomMargin: shell.chipBand
    }

    // The chip's place: centred, 36 above the bottom edge; empty at "design".
    // Over the main window it stands aside while a panel or overlay is open.
    Item {
        id: companionLayer
        objectName: "companionLayer"
        anchors.fill: parent

        Loader {
            id: chip
            objectName: "companionChip"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 36
            active: stageRouter.showsCompanion && shell.chipSource.toString() !== ""
            visible: !shell.holdsEscape
            source: shell.chipSource
            onLoaded: {
                if ("stage" in item)
                    item.stage = Qt.binding(() => stageRouter.companionStage)
            }
        }
    }

    Loader {
        objectName: "annotationLayer"
        anchors.fill: parent
        active: shell.annotationSource.toString() !== ""
        source: shell.annotationSource
    }
}
