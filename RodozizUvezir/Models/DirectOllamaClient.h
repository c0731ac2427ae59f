#pragma once

#include "DazerorRuntime/Expected.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// One prompt to one model of an Ollama server the caller names. The cluster
// client answers it with its own network access and per-host options;
// services below the lanes (the drift bridge) hold it through this.
class DirectOllamaClient : public QObject
{
    Q_OBJECT
public:
    // LAN servers keep a model loaded for this long; this machine frees it at once.
    static inline const QString lanKeepAlive = QStringLiteral("30m");

    using QObject::QObject;

    // `timeout` is the whole exchange in seconds. The reply text ("" when the
    // reply carries none) or an error value; nothing is published.
    virtual QCoro::Task<Dazeror::Expected<QString>> directOllamaCall(QUrl baseURL, QString model, QString prompt,
                                                                     double timeout, std::optional<qint64> numCtx = {},
                                                                     std::optional<qint64> numPredict = {},
                                                                     std::optional<bool> think = {},
                                                                     std::optional<QString> keepAlive = {}) = 0;
};
