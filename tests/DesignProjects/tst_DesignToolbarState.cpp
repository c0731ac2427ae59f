/*
 * Checks DesignToolbarState, the toolbar model that holds the active tool, viewport, live mode and
 * a log of visual edits. SignalRecorder watches its change signals, so the tests can show which
 * writes notify and which do not. Edits of kind layerInspect are logged but not counted as
 * changes, and the latest one is kept apart. The remaining tests fix the raw-value strings,
 * labels, symbols and widths that views read and write through Qt properties.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "DesignProjects/DesignToolbarState.h"

#include <QTest>

using Edit = DesignToolbarState::VisualEdit;
using Kind = Edit::Kind;

namespace {

// Builds an edit with a fixed path, values and time, so edits differ only in kind, selector and
// their own id.
Edit stateEdit(Kind kind, const QString &selector = QStringLiteral("div#a"))
{
    return Edit(kind, selector, QStringLiteral("body > div"), QStringLiteral("x"), QStringLiteral("y"),
                QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
}

} // namespace

class DesignToolbarStateTest : public QObject
{
    Q_OBJECT

private slots:
    void startsOnSelectFluidAndEmpty()
    {
        DesignToolbarState state;
        QCOMPARE(state.activeTool(), DesignToolbarState::Tool::select);
        QCOMPARE(state.viewport(), DesignToolbarState::Viewport::fluid);
        QVERIFY(!state.liveMode());
        QCOMPARE(state.noteCount(), 0);
        QVERIFY(state.editLog().isEmpty());
        QVERIFY(!state.lastLayerInspect());
        // Views read the tool and viewport as raw-value strings through Qt properties.
        QCOMPARE(state.property("activeTool").toString(), QStringLiteral("select"));
        QCOMPARE(state.property("viewport").toString(), QStringLiteral("fluid"));
        // With no inspect yet, the property is a null variant.
        QVERIFY(state.property("lastLayerInspect").isNull());
    }

    void countsOnlyTheEditsThatChangeTheDesign()
    {
        DesignToolbarState state;
        SignalRecorder recorder(&state);
        // Worked: six edits, two of them layerInspect, give a log of 6 and a changing count of 4.
        for (Kind kind : {Kind::text, Kind::layerInspect, Kind::text, Kind::color, Kind::layerInspect, Kind::text})
            state.appendEdit(stateEdit(kind, DesignToolbarState::VisualEdit::rawValue(kind)));
        QCOMPARE(state.changingEditCount(), 4);
        QCOMPARE(state.editLog().size(), 6);
        QCOMPARE(state.property("editLog").toList().size(), 6);
        // The text edit after the second inspect leaves that inspect as the last one.
        QVERIFY(state.lastLayerInspect());
        QCOMPARE(*state.lastLayerInspect(), state.editLog().at(4));
        QCOMPARE(recorder.count(QStringLiteral("editLogChanged")), 6);
        // Only the two inspects notify lastLayerInspectChanged, while every append notifies
        // editLogChanged.
        QCOMPARE(recorder.count(QStringLiteral("lastLayerInspectChanged")), 2);

        state.clearEditLog();
        QVERIFY(state.editLog().isEmpty());
        QVERIFY(!state.lastLayerInspect());
        QCOMPARE(state.changingEditCount(), 0);
    }

    void editsWithTheSameFieldsStillDiffer()
    {
        const Edit first = stateEdit(Kind::text);
        const Edit second = stateEdit(Kind::text);
        // Each edit gets its own id, so two edits built from identical fields still compare
        // unequal.
        QVERIFY(first.id != second.id);
        QVERIFY(!(first == second));
        Edit copy = first;
        QVERIFY(copy == first);
        // A copy keeps the id, so it compares equal and hashes alike until a field changes.
        QCOMPARE(qHash(copy), qHash(first));
        copy.after = QStringLiteral("z");
        QVERIFY(!(copy == first));
        QCOMPARE(Edit::kindFromRawValue(QStringLiteral("layerInspect")), std::optional<Kind>(Kind::layerInspect));
        // Kind parsing is case-sensitive.
        QCOMPARE(Edit::kindFromRawValue(QStringLiteral("layerinspect")), std::nullopt);
    }

    void toolsFromRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("parsed"); // empty: none
        // Raw values are lower-case and exact; a capitalised label or another spelling parses to
        // nothing.
        QTest::newRow("capitalised") << "Select" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("notes") << "notes" << "notes";
        QTest::newRow("color") << "color" << "color";
        QTest::newRow("colour") << "colour" << "";
    }

    void toolsFromRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(QString, parsed);
        const auto tool = DesignToolbarState::toolFromRawValue(raw);
        QCOMPARE(tool ? DesignToolbarState::rawValue(*tool) : QString(), parsed);
    }

    void casesKeepTheirOrderLabelsSymbolsAndWidths()
    {
        QStringList tools;
        // allTools gives the cases in a fixed order, which the expected list below pins together
        // with each raw value, label and symbol.
        for (DesignToolbarState::Tool tool : DesignToolbarState::allTools())
            tools << DesignToolbarState::rawValue(tool) + '|' + DesignToolbarState::label(tool) + '|'
                         + DesignToolbarState::symbol(tool);
        QCOMPARE(tools, (QStringList{"select|Select|cursorarrow", "comment|Comment|bubble.left.and.text.bubble.right",
                                     "type|Type|textformat", "color|Color|paintpalette",
                                     "layer|Layer|square.3.layers.3d", "notes|Notes|note.text"}));
        QStringList viewports;
        for (DesignToolbarState::Viewport viewport : DesignToolbarState::allViewports())
            viewports << DesignToolbarState::rawValue(viewport) + '|' + DesignToolbarState::label(viewport) + '|'
                             + DesignToolbarState::symbol(viewport) + '|'
                             + QString::number(DesignToolbarState::width(viewport).value_or(0));
        QCOMPARE(viewports, (QStringList{"desktop|Desktop|display|1280", "tablet|Tablet|ipad|768",
                                         "mobile|Mobile|iphone|375", "fluid|Fluid|arrow.left.and.right.square|0"}));
        QCOMPARE(DesignToolbarState::width(DesignToolbarState::Viewport::fluid), std::nullopt);
        QCOMPARE(DesignToolbarState::width(DesignToolbarState::Viewport::mobile), std::optional<int>(375));
    }

    // What views write: raw values, an unknown one changes nothing.
    void rawValueWritesFromViews()
    {
        DesignToolbarState state;
        SignalRecorder recorder(&state);
        // setProperty returns true for a valid raw value.
        QVERIFY(state.setProperty("viewport", QStringLiteral("tablet")));
        QVERIFY(state.setProperty("activeTool", QStringLiteral("layer")));
        // An unknown raw value is ignored, and writing the current value again emits nothing, so
        // only the first two writes notify.
        state.setProperty("activeTool", QStringLiteral("Layer"));
        state.setProperty("viewport", QStringLiteral("tablet"));
        QCOMPARE(state.viewport(), DesignToolbarState::Viewport::tablet);
        QCOMPARE(state.activeTool(), DesignToolbarState::Tool::layer);
        QCOMPARE(recorder.names(), (QStringList{"viewportChanged", "activeToolChanged"}));
    }
};

DZ_TEST(DesignToolbarStateTest)
#include "tst_DesignToolbarState.moc"
