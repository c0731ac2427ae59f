#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The agent tools, as the chat engine sees them: the prompt section that
// lists them, and dispatching one call.
class ToolDispatcher : public QObject
{
    Q_OBJECT
public:
    struct ToolResult
    {
        QString toolName;
        bool success = false;
        QString text;
        QDateTime ts;
    };

    // The section of a prompt listing the tools `agentID` may call and the
    // call format; possibly empty. Answers through the installed function,
    // which gives "" until the tools install their own.
    static QString toolsSection(const QString &agentID);
    using ToolsSectionFunction = std::function<QString(const QString &agentID)>;
    // An empty function restores the empty answer.
    static void setToolsSectionFunction(ToolsSectionFunction function);

    // Runs one tool; nothing for "paletteInsert", which the chat engine serves.
    virtual std::optional<ToolResult> dispatch(const QString &tool, const QJsonObject &args,
                                               const std::optional<QString> &agentID) = 0;

protected:
    explicit ToolDispatcher(QObject *parent = nullptr) : QObject(parent) {}
};
