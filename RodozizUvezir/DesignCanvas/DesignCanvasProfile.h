#pragma once

#include <QObject>

class DesignPageScheme;
class DesignRequestGuard;
class QQuickWebEngineProfile;

// The one web profile of the design canvas, off the record: its request
// guard keeps design pages away from local addresses and files, its scheme
// handler serves the pages, and every page it loads gets the message shim
// (at document creation) and the tool script (at document ready), in the
// main world and main frame only. Made on first use and taken down before
// the web engine itself.
class DesignCanvasProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)
public:
    static DesignCanvasProfile &shared();
    // Null before the first use and once taken down.
    static DesignCanvasProfile *existing();

    QQuickWebEngineProfile *profile() const { return m_profile; }
    DesignPageScheme &pages() const { return *m_pages; }

private:
    DesignCanvasProfile();
    QObject *profileObject() const;

    QQuickWebEngineProfile *m_profile = nullptr;
    DesignPageScheme *m_pages = nullptr;
    DesignRequestGuard *m_guard = nullptr;
};
