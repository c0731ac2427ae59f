#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// This machine's free memory and the eviction of loaded models, as the chat
// engine's dispatch sees them.
class MemoryPressureGuard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double freeGB READ freeGB NOTIFY freeGBChanged)
public:
    virtual double freeGB() const = 0;
    // GB an Ollama model needs on this machine (0 for cloud models).
    virtual double estimateCostGB(const QString &modelName) const = 0;
    // Frees memory until the model fits with the safety margin; whether it fits.
    virtual QCoro::Task<bool> makeRoomFor(QString modelName) = 0;
    // Why the model cannot load now; nothing when it fits.
    virtual std::optional<QString> blockReason(const QString &modelName) const = 0;

signals:
    void freeGBChanged();

protected:
    explicit MemoryPressureGuard(QObject *parent = nullptr) : QObject(parent) {}
};
