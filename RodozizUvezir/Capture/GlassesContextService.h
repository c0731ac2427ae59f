#pragma once

#include <QObject>
#include <QString>

// The glasses transcript and scene, as the chat engine sees them.
class GlassesContextService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecent READ isRecent NOTIFY isRecentChanged)
public:
    // Updated less than 60 s ago.
    virtual bool isRecent() const = 0;
    // The prompt block of the recent context; "" when it is not recent.
    virtual QString contextPrefix() const = 0;

signals:
    void isRecentChanged();

protected:
    explicit GlassesContextService(QObject *parent = nullptr) : QObject(parent) {}
};
