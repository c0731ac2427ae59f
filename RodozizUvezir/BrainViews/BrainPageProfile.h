#pragma once

#include <QObject>

class QQuickWebEngineProfile;

// The one web profile of the brain pages: off the record, so nothing a page
// stores outlives its view. Made on first use and taken down before the web
// engine itself.
class BrainPageProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)
public:
    static BrainPageProfile &shared();

    // Brain pages alive now, counted by the pages themselves as they are
    // made and deleted: none may outlive its view.
    Q_INVOKABLE void pageOpened() { ++m_livePages; }
    Q_INVOKABLE void pageClosed() { --m_livePages; }
    int livePages() const { return m_livePages; }

private:
    BrainPageProfile();
    QObject *profileObject() const;

    QQuickWebEngineProfile *m_profile = nullptr;
    int m_livePages = 0;
};
