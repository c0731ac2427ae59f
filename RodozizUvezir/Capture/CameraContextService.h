#pragma once

#include <QObject>
#include <QString>

// The latest camera caption, as the chat engine's prompts see it.
class CameraContextService : public QObject
{
    Q_OBJECT
public:
    // The prompt block of a recent caption; "" otherwise.
    virtual QString contextPrefix() const = 0;

protected:
    explicit CameraContextService(QObject *parent = nullptr) : QObject(parent) {}
};
