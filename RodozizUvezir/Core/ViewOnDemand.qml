import QtQuick
import RodozizUvezir

// A view of the module, found by its type name, loaded the first time it is
// wanted and kept from then on. Every type a window names is read before the
// window's first frame; a sheet, overlay or page that waits for its first
// showing costs nothing until then. A view this build lacks, or one that does
// not load (the reason is logged under `owner`), leaves `component` null.
//     ViewOnDemand { id: connectSheet; typeName: "ConnectSheet"; wanted: state.showingConnect }
//     CanvasSheetHost { sheet: connectSheet.component; shown: state.showingConnect }
QtObject {
    id: onDemand

    property string typeName
    property bool wanted: false
    property string owner: "ViewOnDemand"
    readonly property Component component: m_component

    property Component m_component: null

    function m_load() {
        if (!wanted || m_component !== null || !PartnerViews.has(typeName))
            return
        // Parented, so the garbage collector leaves it while it is kept here.
        const made = Qt.createComponent(PartnerViews.url(typeName), Component.PreferSynchronous, onDemand)
        if (made.status === Component.Error) {
            console.warn("[" + owner + "] " + typeName + " does not load: " + made.errorString())
            return
        }
        m_component = made
    }

    onWantedChanged: m_load()
    onTypeNameChanged: m_load()
    Component.onCompleted: m_load()
}
