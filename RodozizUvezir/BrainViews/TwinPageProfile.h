#pragma once

#include <QObject>

class QQuickWebEngineProfile;
class QWebEngineUrlRequestInterceptor;

// The web profile of the twin pane: off the record and without an HTTP cache,
// and every page it navigates to is asked for fresh from the server and any
// cache between, so a stale twin page never shows. Made on first use and
// taken down before the web engine itself.
class TwinPageProfile : public QObject
{
    Q_OBJECT
public:
    static TwinPageProfile &shared();

    QObject *profile() const;

private:
    TwinPageProfile();

    QQuickWebEngineProfile *m_profile = nullptr;
    QWebEngineUrlRequestInterceptor *m_freshPages = nullptr;
};
