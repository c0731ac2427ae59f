#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class DesignPageScheme;
class DesignRequestGuard;
class QQuickWebEngineProfile;

// The one web profile of the variant thumbnails, off the record and shared
// with nothing else: the pages are model output with scripts on, so they get
// no storage that outlives them, no script of the studio's, and the design
// canvas's request guard (no loopback, private-range or ".local" hosts, no
// files). Each view publishes its page on the profile's own page scheme,
// served from memory, so a page of any size loads. Made on first use and
// taken down before the web engine itself.
class ThumbnailProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)
public:
    static ThumbnailProfile &shared();

    QQuickWebEngineProfile *profile() const { return m_profile; }

    // A page name no other view uses.
    Q_INVOKABLE QString newPageName();
    // Puts `html` at a fresh address for the page and returns it.
    Q_INVOKABLE QUrl publish(const QString &page, const QString &html);
    Q_INVOKABLE void withdraw(const QString &page);

private:
    ThumbnailProfile();
    QObject *profileObject() const;

    QQuickWebEngineProfile *m_profile = nullptr;
    DesignRequestGuard *m_guard = nullptr;
    DesignPageScheme *m_pages = nullptr;
    quint64 m_pageSerial = 0;
};
