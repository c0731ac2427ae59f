#pragma once

#include <QObject>

class DesignRequestGuard;
class QQuickWebEngineProfile;

// The one web profile of the variant thumbnails, off the record and shared
// with nothing else: the pages are model output with scripts on, so they get
// no storage that outlives them, no script of the studio's, and the design
// canvas's request guard (no loopback, private-range or ".local" hosts, no
// files). Made on first use and taken down before the web engine itself.
class ThumbnailProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)
public:
    static ThumbnailProfile &shared();

    QQuickWebEngineProfile *profile() const { return m_profile; }

private:
    ThumbnailProfile();
    QObject *profileObject() const;

    QQuickWebEngineProfile *m_profile = nullptr;
    DesignRequestGuard *m_guard = nullptr;
};
