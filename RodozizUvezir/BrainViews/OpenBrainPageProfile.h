#pragma once

#include <QObject>

class QQuickWebEngineProfile;

// The web profile of the fleet's brain page: off the record, so nothing a
// page stores outlives the studio; its cache lives in memory only, and every
// daemon page is asked for with a new cache-busting query, so none is served
// stale. (Without any HTTP cache, the bundled page's load could stay pending
// inside the studio's window.) Its pages get the "dazeror" message handler at
// document creation. Made on first use, taken down before the web engine.
class OpenBrainPageProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)
public:
    static OpenBrainPageProfile &shared();

private:
    OpenBrainPageProfile();
    QObject *profileObject() const;

    QQuickWebEngineProfile *m_profile = nullptr;
};
