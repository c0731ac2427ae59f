#pragma once

#include <QObject>
#include <QUrl>

class DesignPageScheme;
class DesignRequestGuard;
class QQuickWebEngineProfile;

// The one web profile of the design canvas, off the record: its request
// guard keeps design pages away from local addresses and files, its scheme
// handler serves the pages, and every page it loads gets the message shim
// (at document creation) and the tool script (at document ready), in the
// main world and main frame only. Its pages can be published before any
// view shows them; the web profile itself (and with it the web engine) is
// made when the first view asks for it, and taken down before the engine.
class DesignCanvasProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)
public:
    static DesignCanvasProfile &shared();
    // Null before the first use and once taken down.
    static DesignCanvasProfile *existing();

    ~DesignCanvasProfile() override;

    // Made on the first call.
    QQuickWebEngineProfile *profile();
    DesignPageScheme &pages() const { return *m_pages; }

signals:
    // A page's request that Local only kept from leaving (see DesignRequestGuard).
    void outsideLoadRefused(const QUrl &page, const QUrl &address);

private:
    DesignCanvasProfile();
    QObject *profileObject();
    void makeProfile();

    DesignPageScheme *m_pages = nullptr;
    QQuickWebEngineProfile *m_profile = nullptr;
};
