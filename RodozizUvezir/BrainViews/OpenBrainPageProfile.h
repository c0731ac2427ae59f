#pragma once

#include <QObject>

class QQuickWebEngineProfile;

// The web profile of the fleet's brain page: off the record and without an
// HTTP cache, so a twin daemon's page is never served stale and nothing it
// stores outlives the overlay. Its pages get the "dazeror" message handler
// at document creation. Made on first use, taken down before the web engine.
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
