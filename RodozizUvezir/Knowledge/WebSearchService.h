#pragma once

#include "DazerorRuntime/Expected.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// Web research, as the chat engine's tool calls see it.
class WebSearchService : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QString title;
        QString url;
        QString snippet;
        friend bool operator==(const Result &, const Result &) = default;
    };

    // At most `limit` results in the page's order, or the failure.
    virtual QCoro::Task<Dazeror::Expected<QList<Result>>> search(QString query, int limit) = 0;

    // The prompt block of the results within `maxChars`; "" for none. Answers
    // through the installed function, which gives "" until web search
    // installs its own.
    static QString contextBlock(const QList<Result> &results, qsizetype maxChars);
    using ContextBlockFunction = std::function<QString(const QList<Result> &results, qsizetype maxChars)>;
    // An empty function restores the empty answer.
    static void setContextBlockFunction(ContextBlockFunction function);

protected:
    explicit WebSearchService(QObject *parent = nullptr) : QObject(parent) {}
};
