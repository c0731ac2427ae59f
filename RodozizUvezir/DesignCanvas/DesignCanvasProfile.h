#pragma once

#include <QObject>

class DesignPageScheme;
class DesignRequestGuard;
class QQuickWebEngineProfile;

// The one web profile of the design canvas, off the record: its request
// guard keeps design pages away from local addresses and files, and its
// scheme handler serves the pages. Made on first use and taken down before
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
