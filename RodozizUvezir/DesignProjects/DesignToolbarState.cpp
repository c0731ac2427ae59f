/*
 * Backs the toolbar's enums and state with two constant tables, one row per tool and one per
 * viewport. Every tool and viewport raw value, label, symbol, width, parse and QML list is read
 * from those rows. The setters store a value and emit its signal only when the value differs, and
 * the text setters ignore raw values that no row matches. Appending a layer inspect to the edit
 * log also makes it the last one, clearing drops both, and removal by id leaves the last inspect
 * alone. The canvas page is kept for a single artifact at a time.
 */
#include "DesignToolbarState.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// One tool's raw value (the text QML reads and writes), its display label and its symbol name.
struct ToolRow
{
    DesignToolbarState::Tool tool;
    const char *raw;
    const char *label;
    const char *symbol;
};

// Rows follow the enum's order, which allTools and the QML list keep. Every enumerator needs a
// row, because rowOf dereferences the result of find_if without checking it.
constexpr ToolRow toolRows[] = {
    {DesignToolbarState::Tool::select, "select", "Select", "cursorarrow"},
    {DesignToolbarState::Tool::comment, "comment", "Comment", "bubble.left.and.text.bubble.right"},
    {DesignToolbarState::Tool::type, "type", "Type", "textformat"},
    {DesignToolbarState::Tool::color, "color", "Color", "paintpalette"},
    {DesignToolbarState::Tool::layer, "layer", "Layer", "square.3.layers.3d"},
    {DesignToolbarState::Tool::notes, "notes", "Notes", "note.text"},
};

struct ViewportRow
{
    DesignToolbarState::Viewport viewport;
    const char *raw;
    const char *label;
    const char *symbol;
    int width; // 0: none
};

// The width column is in points. Fluid's 0 makes width() answer none, but it reaches QML as 0
// through viewportsValue.
constexpr ViewportRow viewportRows[] = {
    {DesignToolbarState::Viewport::desktop, "desktop", "Desktop", "display", 1280},
    {DesignToolbarState::Viewport::tablet, "tablet", "Tablet", "ipad", 768},
    {DesignToolbarState::Viewport::mobile, "mobile", "Mobile", "iphone", 375},
    {DesignToolbarState::Viewport::fluid, "fluid", "Fluid", "arrow.left.and.right.square", 0},
};

// A linear search over six rows. The returned reference points into the static table, so it stays
// valid after the call.
const ToolRow &rowOf(DesignToolbarState::Tool tool)
{
    return *std::find_if(std::begin(toolRows), std::end(toolRows), [tool](const ToolRow &row) { return row.tool == tool; });
}

const ViewportRow &rowOf(DesignToolbarState::Viewport viewport)
{
    return *std::find_if(std::begin(viewportRows), std::end(viewportRows),
                         [viewport](const ViewportRow &row) { return row.viewport == viewport; });
}

} // namespace

// ---- Tool and Viewport ------------------------------------------------------

QList<DesignToolbarState::Tool> DesignToolbarState::allTools()
{
    // Built from the table, so the order runs from select first to notes last.
    QList<Tool> tools;
    for (const ToolRow &row : toolRows)
        tools << row.tool;
    return tools;
}

// fromLatin1 is enough here because every table string is plain ASCII.
QString DesignToolbarState::rawValue(Tool tool) { return QString::fromLatin1(rowOf(tool).raw); }
QString DesignToolbarState::label(Tool tool) { return QString::fromLatin1(rowOf(tool).label); }
QString DesignToolbarState::symbol(Tool tool) { return QString::fromLatin1(rowOf(tool).symbol); }

// The match is case-sensitive. "Select" yields none, so setActiveToolText leaves the tool as it
// was and emits nothing.
std::optional<DesignToolbarState::Tool> DesignToolbarState::toolFromRawValue(const QString &raw)
{
    for (const ToolRow &row : toolRows) {
        if (raw == QLatin1String(row.raw))
            return row.tool;
    }
    return std::nullopt;
}

QList<DesignToolbarState::Viewport> DesignToolbarState::allViewports()
{
    QList<Viewport> viewports;
    for (const ViewportRow &row : viewportRows)
        viewports << row.viewport;
    return viewports;
}

QString DesignToolbarState::rawValue(Viewport viewport) { return QString::fromLatin1(rowOf(viewport).raw); }
QString DesignToolbarState::label(Viewport viewport) { return QString::fromLatin1(rowOf(viewport).label); }
QString DesignToolbarState::symbol(Viewport viewport) { return QString::fromLatin1(rowOf(viewport).symbol); }

// Example: tablet's row holds 768, so the result is 768. Fluid's 0 is not above zero, so the
// result is nullopt.
std::optional<int> DesignToolbarState::width(Viewport viewport)
{
    const int points = rowOf(viewport).width;
    return points > 0 ? std::optional<int>(points) : std::nullopt;
}

std::optional<DesignToolbarState::Viewport> DesignToolbarState::viewportFromRawValue(const QString &raw)
{
    for (const ViewportRow &row : viewportRows) {
        if (raw == QLatin1String(row.raw))
            return row.viewport;
    }
    return std::nullopt;
}

// ---- VisualEdit -------------------------------------------------------------

DesignToolbarState::VisualEdit::VisualEdit(Kind kind, QString selector, QString breadcrumb, QString before,
                                           QString after, QDateTime ts)
    : id(QUuid::createUuid())
    , kind(kind)
    , selector(std::move(selector))
    , breadcrumb(std::move(breadcrumb))
    , before(std::move(before))
    , after(std::move(after))
    , ts(std::move(ts))
{
}

// The switch covers all three kinds. The empty return after it is reached only for a value outside
// the enum.
QString DesignToolbarState::VisualEdit::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::text:
        return QStringLiteral("text");
    case Kind::color:
        return QStringLiteral("color");
    case Kind::layerInspect:
        return QStringLiteral("layerInspect");
    }
    return {};
}

// Tries each kind's raw value in turn, so it accepts exactly the three strings that rawValue
// gives, case-sensitively.
std::optional<DesignToolbarState::VisualEdit::Kind> DesignToolbarState::VisualEdit::kindFromRawValue(const QString &raw)
{
    for (Kind kind : {Kind::text, Kind::color, Kind::layerInspect}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

// The id is written without braces and the kind as its raw value, so QML gets plain strings. ts
// stays a QDateTime.
QVariantMap DesignToolbarState::VisualEdit::toVariant() const
{
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("kind"), rawValue(kind)},
            {QStringLiteral("selector"), selector},
            {QStringLiteral("breadcrumb"), breadcrumb},
            {QStringLiteral("before"), before},
            {QStringLiteral("after"), after},
            {QStringLiteral("ts"), ts}};
}

// Hashes all seven fields that operator== compares, so equal edits hash alike. The kind goes in as
// its int.
size_t qHash(const DesignToolbarState::VisualEdit &edit, size_t seed)
{
    return qHashMulti(seed, edit.id, static_cast<int>(edit.kind), edit.selector, edit.breadcrumb, edit.before,
                      edit.after, edit.ts);
}

// ---- State ------------------------------------------------------------------

DesignToolbarState::DesignToolbarState(QObject *parent)
    : QObject(parent)
{
}

// A write of the tool already in force emits nothing, so a QML binding that writes the same tool
// back fires no signal.
void DesignToolbarState::setActiveTool(Tool tool)
{
    if (m_activeTool == tool)
        return;
    m_activeTool = tool;
    emit activeToolChanged();
}

// An unknown raw value is dropped: the tool keeps its old value and no signal fires.
void DesignToolbarState::setActiveToolText(const QString &raw)
{
    if (const auto tool = toolFromRawValue(raw))
        setActiveTool(*tool);
}

// Any int is accepted, negatives included.
void DesignToolbarState::setNoteCount(int count)
{
    if (m_noteCount == count)
        return;
    m_noteCount = count;
    emit noteCountChanged();
}

void DesignToolbarState::setViewport(Viewport viewport)
{
    if (m_viewport == viewport)
        return;
    m_viewport = viewport;
    emit viewportChanged();
}

void DesignToolbarState::setViewportText(const QString &raw)
{
    if (const auto viewport = viewportFromRawValue(raw))
        setViewport(*viewport);
}

void DesignToolbarState::setLiveMode(bool on)
{
    if (m_liveMode == on)
        return;
    m_liveMode = on;
    emit liveModeChanged();
}

// Signals fire in this order: editLogChanged, then lastLayerInspectChanged for a layer inspect,
// then editAppended. A handler of editAppended therefore already sees the updated log and the
// updated last inspect.
void DesignToolbarState::appendEdit(const VisualEdit &edit)
{
    m_editLog.append(edit);
    emit editLogChanged();
    if (edit.kind == VisualEdit::Kind::layerInspect) {
        m_lastLayerInspect = edit;
        emit lastLayerInspectChanged();
    }
    emit editAppended(edit);
}

// Checks for a last inspect before resetting it, so lastLayerInspectChanged fires only when one
// went away. editLogChanged fires even when the log was already empty.
void DesignToolbarState::clearEditLog()
{
    const bool hadLast = m_lastLayerInspect.has_value();
    m_editLog.clear();
    m_lastLayerInspect.reset();
    emit editLogChanged();
    if (hadLast)
        emit lastLayerInspectChanged();
}

// removeIf returns how many edits it dropped. Ids not in the log are ignored, and when none match,
// no signal fires.
void DesignToolbarState::removeEdits(const QSet<QUuid> &ids)
{
    const qsizetype removed =
        m_editLog.removeIf([&ids](const VisualEdit &edit) { return ids.contains(edit.id); });
    if (removed > 0)
        emit editLogChanged();
}

// With no last inspect this does nothing and emits nothing.
void DesignToolbarState::clearLastLayerInspect()
{
    if (!m_lastLayerInspect)
        return;
    m_lastLayerInspect.reset();
    emit lastLayerInspectChanged();
}

// The artifact and the page are replaced together, so a page for another artifact overwrites the
// kept one. The signal fires only when either value differs.
void DesignToolbarState::keepCanvasPage(const QString &artifact, const QString &page)
{
    if (artifact == m_canvasArtifact && page == m_canvasPage)
        return;
    m_canvasArtifact = artifact;
    m_canvasPage = page;
    emit canvasPageChanged();
}

// An empty kept page counts as none. Calling keepCanvasPage(a, "") therefore means
// canvasPageFor(a) answers nullopt.
std::optional<QString> DesignToolbarState::canvasPageFor(const QString &artifact) const
{
    if (m_canvasPage.isEmpty() || artifact != m_canvasArtifact)
        return std::nullopt;
    return m_canvasPage;
}

// Counts every edit that is not a layer inspect. Example: a log of text, layerInspect and color
// gives 2.
int DesignToolbarState::changingEditCount() const
{
    return static_cast<int>(std::count_if(m_editLog.cbegin(), m_editLog.cend(), [](const VisualEdit &edit) {
        return edit.kind != VisualEdit::Kind::layerInspect;
    }));
}

// Rebuilt on every read, with one toVariant map per edit in log order.
QVariantList DesignToolbarState::editLogValue() const
{
    QVariantList entries;
    for (const VisualEdit &edit : m_editLog)
        entries << edit.toVariant();
    return entries;
}

// Answers an empty QVariant when there is no last inspect.
QVariant DesignToolbarState::lastLayerInspectValue() const
{
    return m_lastLayerInspect ? QVariant(m_lastLayerInspect->toVariant()) : QVariant();
}

// Keys id, label and symbol hold the same strings as rawValue, label and symbol.
QVariantList DesignToolbarState::toolsValue()
{
    QVariantList tools;
    for (const ToolRow &row : toolRows) {
        tools << QVariantMap{{QStringLiteral("id"), QString::fromLatin1(row.raw)},
                             {QStringLiteral("label"), QString::fromLatin1(row.label)},
                             {QStringLiteral("symbol"), QString::fromLatin1(row.symbol)}};
    }
    return tools;
}

// Fluid's width passes through as 0 here, whereas width() answers nullopt for it.
QVariantList DesignToolbarState::viewportsValue()
{
    QVariantList viewports;
    for (const ViewportRow &row : viewportRows) {
        viewports << QVariantMap{{QStringLiteral("id"), QString::fromLatin1(row.raw)},
                                 {QStringLiteral("label"), QString::fromLatin1(row.label)},
                                 {QStringLiteral("symbol"), QString::fromLatin1(row.symbol)},
                                 {QStringLiteral("width"), row.width}};
    }
    return viewports;
}
