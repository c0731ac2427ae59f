#pragma once

#include "Chat/ChatRecords.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Skill runs through the outside skill script, as the chat engine sees them.
class SkillInvokerService : public QObject
{
    Q_OBJECT
public:
    // "[skill: <name> <arguments>]" written in a reply.
    struct SkillBlock
    {
        QString name;
        QString args;
        friend bool operator==(const SkillBlock &, const SkillBlock &) = default;
    };

    // The skill blocks of a reply, in order. Answers through the installed
    // function, which finds none until the skills install their own.
    static QList<SkillBlock> parseSkillBlocks(const QString &reply);
    using ParseFunction = std::function<QList<SkillBlock>(const QString &reply)>;
    // An empty function restores the empty answer.
    static void setParseSkillBlocksFunction(ParseFunction function);

    // Runs an allow-listed skill for the casting agent; nothing when it is not
    // allowed, the script is missing or the run fails.
    virtual QCoro::Task<std::optional<SkillArtifact>> invoke(QString castAgentID, QString skill, QString args) = 0;

protected:
    explicit SkillInvokerService(QObject *parent = nullptr) : QObject(parent) {}
};
