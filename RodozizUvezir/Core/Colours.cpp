#include "Core/Colours.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

namespace {

struct Role
{
    QColor ColourGroup::*member;
    const char *name;
    const char *light;
    const char *dark;
};

// Every colour of the studio, light and dark side by side; the first rows are
// the ones text is drawn in. The dark values are the sheets' own, the light
// ones the canvas's; where one failed 4.5:1 as text on its group's surfaces it
// was darkened (light) or lightened (dark) until it passed.
constexpr Role roleTable[] = {
    {&ColourGroup::textPrimary,     "textPrimary",     "#262626",   "#f2f2f7"},
    {&ColourGroup::textSecondary,   "textSecondary",   "#545458",   "#9999a1"},
    {&ColourGroup::textTertiary,    "textTertiary",    "#6a6a6e",   "#96969d"},
    {&ColourGroup::accent,          "accent",          "#0066cc",   "#409cff"},
    {&ColourGroup::success,         "success",         "#1e7b34",   "#30d158"},
    {&ColourGroup::warning,         "warning",         "#9a5200",   "#ff9f0a"},
    {&ColourGroup::error,           "error",           "#c4001a",   "#ff6961"},
    {&ColourGroup::purple,          "purple",          "#8944ab",   "#c97cf5"},
    {&ColourGroup::cyan,            "cyan",            "#006b99",   "#64d2ff"},
    {&ColourGroup::yellow,          "yellow",          "#806000",   "#ffd60a"},
    {&ColourGroup::window,          "window",          "#ececee",   "#26272b"},
    {&ColourGroup::surface,         "surface",         "#ffffff",   "#1e1f24"},
    {&ColourGroup::surfaceElevated, "surfaceElevated", "#f5f5f7",   "#2c2c30"},
    {&ColourGroup::onAccent,        "onAccent",        "#ffffff",   "#101014"},
    {&ColourGroup::border,          "border",          "#1a000000", "#1affffff"},
    {&ColourGroup::pink,            "pink",            "#ff2d55",   "#ff375f"},
    {&ColourGroup::blue,            "blue",            "#007aff",   "#0a84ff"},
    {&ColourGroup::red,             "red",             "#ff3b30",   "#ff453a"},
    {&ColourGroup::green,           "green",           "#34c759",   "#30d158"},
};

constexpr int textRoleCount = 10;

void fill(ColourGroup &group, bool dark)
{
    for (const Role &role : roleTable)
        group.*role.member = QColor(QLatin1String(dark ? role.dark : role.light));
    group.dark = dark;
}

} // namespace

QColor ColourGroup::ink(qreal opacity) const
{
    return alpha(dark ? Qt::white : Qt::black, opacity);
}

QColor ColourGroup::alpha(const QColor &colour, qreal opacity) const
{
    QColor result = colour;
    result.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    return result;
}

Colours::Colours()
{
    fill(m_light, false);
    fill(m_dark, true);
}

Colours &Colours::shared()
{
    static Colours colours;
    return colours;
}

QStringList Colours::textRoles()
{
    QStringList names;
    for (int i = 0; i < textRoleCount; ++i)
        names << QLatin1String(roleTable[i].name);
    return names;
}

QStringList Colours::surfaceRoles()
{
    return {QStringLiteral("window"), QStringLiteral("surface"), QStringLiteral("surfaceElevated")};
}

Surface::Surface(QObject *owner)
    : QObject(owner)
{
    if (auto *item = qobject_cast<QQuickItem *>(owner))
        connect(item, &QQuickItem::parentChanged, this, &Surface::followParent);
    else if (owner && owner->metaObject()->indexOfSignal("parentChanged()") >= 0)
        connect(owner, SIGNAL(parentChanged()), this, SLOT(followParent()));
    followParent();
}

Surface *Surface::qmlAttachedProperties(QObject *owner)
{
    return new Surface(owner);
}

void Surface::setTone(Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    m_effective = resolvedTone();
    emit changed();
}

ColourGroup *Surface::colours() const
{
    return m_effective == Dark ? Colours::shared().dark() : Colours::shared().light();
}

Surface::Tone Surface::resolvedTone() const
{
    if (m_tone != Inherit)
        return m_tone;
    return m_source ? m_source->effectiveTone() : Light;
}

void Surface::resolve()
{
    const Tone next = resolvedTone();
    if (next == m_effective)
        return;
    m_effective = next;
    emit changed();
}

// An item taken out of the tree (as every child is while its parent is
// destroyed) keeps its tone until it has a new parent: its bindings are not
// woken on the way out.
void Surface::followParent()
{
    QObject *up = visualParent(parent());
    if (!up)
        return;
    disconnect(m_sourceConnection);
    m_source = qobject_cast<Surface *>(qmlAttachedPropertiesObject<Surface>(up, true));
    if (m_source)
        m_sourceConnection = connect(m_source, &Surface::changed, this, &Surface::resolve);
    resolve();
}

// Items live in the window's overlay while they belong to a popup, so the
// popup that owns them comes before their parent item; a popup itself sits
// where it was declared.
QObject *Surface::visualParent(QObject *object)
{
    if (!object)
        return nullptr;
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        QQuickItem *parentItem = item->parentItem();
        if (!parentItem)
            return nullptr;
        if (QObject *owner = item->parent(); owner && owner->inherits("QQuickPopup"))
            return owner;
        return parentItem;
    }
    if (object->inherits("QQuickPopup"))
        return object->property("parent").value<QQuickItem *>();
    return nullptr;
}

void registerColourTypes()
{
    constexpr char uri[] = "RodozizUvezir";
    qmlRegisterUncreatableType<ColourGroup>(uri, 1, 0, "ColourGroup", QStringLiteral("ColourGroup comes from Colours"));
    qmlRegisterSingletonType<Colours>(uri, 1, 0, "Colours", [](QQmlEngine *, QJSEngine *) -> QObject * {
        QJSEngine::setObjectOwnership(&Colours::shared(), QJSEngine::CppOwnership);
        return &Colours::shared();
    });
    qmlRegisterUncreatableType<Surface>(uri, 1, 0, "Surface", QStringLiteral("Surface is an attached property"));
}
