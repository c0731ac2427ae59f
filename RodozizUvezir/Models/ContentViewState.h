#pragma once

#include <QObject>

// The main window's content-view flags that distant parts set through
// notifications: the setup drawer opens on each "DazerorReopenSetup" and the
// brain overlay on each "dazeror.openOBrain". Neither reads the notification's
// user info; an arrival while the flag is already set changes nothing. The
// window closes them by writing false.
class ContentViewState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool setupDrawerOpen READ setupDrawerOpen WRITE setSetupDrawerOpen NOTIFY setupDrawerOpenChanged)
    Q_PROPERTY(bool brainOverlayOpen READ brainOverlayOpen WRITE setBrainOverlayOpen NOTIFY brainOverlayOpenChanged)

public:
    explicit ContentViewState(QObject *parent = nullptr);

    bool setupDrawerOpen() const { return m_setupDrawerOpen; }
    void setSetupDrawerOpen(bool open);
    bool brainOverlayOpen() const { return m_brainOverlayOpen; }
    void setBrainOverlayOpen(bool open);

signals:
    void setupDrawerOpenChanged();
    void brainOverlayOpenChanged();

private:
    bool m_setupDrawerOpen = false;
    bool m_brainOverlayOpen = false;
};
