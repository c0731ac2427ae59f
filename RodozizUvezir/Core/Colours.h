#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqml.h>

// One tone's colours, named by what they are for. Text roles keep at least
// 4.5:1 against every surface role of the same group.
class ColourGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor window MEMBER window CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor surfaceElevated MEMBER surfaceElevated CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textTertiary MEMBER textTertiary CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    // Hues with a meaning of their own: artifacts, replies and iteration, saved.
    Q_PROPERTY(QColor purple MEMBER purple CONSTANT)
    Q_PROPERTY(QColor cyan MEMBER cyan CONSTANT)
    Q_PROPERTY(QColor yellow MEMBER yellow CONSTANT)
    // The design canvas's marker hues (drop outline, layer toast) and the
    // system hues the cast's drawn faces use; never text.
    Q_PROPERTY(QColor pink MEMBER pink CONSTANT)
    Q_PROPERTY(QColor blue MEMBER blue CONSTANT)
    Q_PROPERTY(QColor red MEMBER red CONSTANT)
    Q_PROPERTY(QColor green MEMBER green CONSTANT)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)

public:
    using QObject::QObject;

    // Washes, hovers and hairlines: the tone's ink (white on dark, black on
    // light) at a low opacity, so they read on either surface.
    Q_INVOKABLE QColor ink(qreal opacity) const;
    // `colour` at `opacity`, for tints of data colours such as an agent's accent.
    Q_INVOKABLE QColor alpha(const QColor &colour, qreal opacity) const;

    QColor window;
    QColor surface;
    QColor surfaceElevated;
    QColor border;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor accent;
    QColor onAccent;
    QColor success;
    QColor warning;
    QColor error;
    QColor purple;
    QColor cyan;
    QColor yellow;
    QColor pink;
    QColor blue;
    QColor red;
    QColor green;
    bool dark = false;
};

// The palette: the light group (the main canvas) and the dark group (sheets,
// the composer, menus).
class Colours : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ColourGroup *light READ light CONSTANT)
    Q_PROPERTY(ColourGroup *dark READ dark CONSTANT)

public:
    static Colours &shared();

    ColourGroup *light() { return &m_light; }
    ColourGroup *dark() { return &m_dark; }

    // The role names every group carries, text roles first.
    static QStringList textRoles();
    static QStringList surfaceRoles();

private:
    Colours();
    ColourGroup m_light;
    ColourGroup m_dark;
};

// The tone of a surface, chosen once at its root; items below it inherit it
// through their parent items. Popups are reached through the popup that owns
// them, so a popup's own tone (or, without one, the tone where it is
// declared) applies to its contents.
class Surface : public QObject
{
    Q_OBJECT
    QML_ATTACHED(Surface)
    Q_PROPERTY(Tone tone READ tone WRITE setTone NOTIFY changed)
    Q_PROPERTY(ColourGroup *colours READ colours NOTIFY changed)

public:
    enum Tone { Inherit, Light, Dark };
    Q_ENUM(Tone)

    explicit Surface(QObject *owner);

    Tone tone() const { return m_tone; }
    void setTone(Tone tone);
    // The tone in effect: the own one, else the nearest ancestor's, else Light.
    Tone effectiveTone() const { return m_effective; }
    ColourGroup *colours() const;

    static Surface *qmlAttachedProperties(QObject *owner);

signals:
    void changed();

private slots:
    void followParent();

private:
    void resolve();
    Tone resolvedTone() const;
    static QObject *visualParent(QObject *object);

    Tone m_tone = Inherit;
    Tone m_effective = Light;
    QPointer<Surface> m_source;
    QMetaObject::Connection m_sourceConnection;
};

void registerColourTypes();
