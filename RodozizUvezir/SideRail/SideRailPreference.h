#pragma once

#include <QObject>
#include <QString>

// Whether the window shows the side rail, remembered in the user defaults
// and the tool strip (each off until the user turns it on from
// the Tools menu).
class SideRailPreference : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    // The tool strip across the top of the canvas, also off until turned on.
    Q_PROPERTY(bool toolStripShown READ toolStripShown WRITE setToolStripShown NOTIFY toolStripShownChanged)
public:
    static inline const QString shownKey = QStringLiteral("dazeror.sideRail.shown");
    static inline const QString expandedKey = QStringLiteral("dazeror.sideRail.expanded");
    static inline const QString toolStripShownKey = QStringLiteral("dazeror.toolStrip.shown");

    using QObject::QObject;

    bool shown() const;
    void setShown(bool shown);
    bool expanded() const;
    void setExpanded(bool expanded);
    bool toolStripShown() const;
    void setToolStripShown(bool shown);

signals:
    void shownChanged();
    void expandedChanged();
    void toolStripShownChanged();
};
