#pragma once

#include <QObject>
#include <QString>

// Whether the window shows the side rail, remembered in the user defaults
// (off until the user turns it on from the Tools menu).
class SideRailPreference : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
public:
    static inline const QString shownKey = QStringLiteral("dazeror.sideRail.shown");
    static inline const QString expandedKey = QStringLiteral("dazeror.sideRail.expanded");

    using QObject::QObject;

    bool shown() const;
    void setShown(bool shown);
    bool expanded() const;
    void setExpanded(bool expanded);

signals:
    void shownChanged();
    void expandedChanged();
};
