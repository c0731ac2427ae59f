#pragma once

#include "DazerorRuntime/Expected.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Short answers from the paired phone, as the chat engine's dispatch sees them.
class iPhoneComputeService : public QObject
{
    Q_OBJECT
public:
    struct QuickInferReply
    {
        QString text;
        qint64 elapsedMs = 0;
    };

    // The phone is known, reachable, has a language model, is not throttled,
    // and the prompt is short enough.
    virtual bool canHandleQuickInfer(qsizetype promptLength) const = 0;
    virtual QCoro::Task<Dazeror::Expected<QuickInferReply>> quickInfer(QString prompt,
                                                                      std::optional<QString> system) = 0;

protected:
    explicit iPhoneComputeService(QObject *parent = nullptr) : QObject(parent) {}
};
