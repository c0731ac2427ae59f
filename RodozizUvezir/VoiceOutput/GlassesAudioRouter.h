#pragma once

#include <QObject>

// Audio routing to the glasses, as the chat engine sees it: whether a live
// glasses session runs now.
class GlassesAudioRouter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLiveGlassesSession READ isLiveGlassesSession NOTIFY isLiveGlassesSessionChanged)
public:
    virtual bool isLiveGlassesSession() const = 0;

signals:
    void isLiveGlassesSessionChanged();

protected:
    explicit GlassesAudioRouter(QObject *parent = nullptr) : QObject(parent) {}
};
