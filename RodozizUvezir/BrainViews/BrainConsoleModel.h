#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class BrainConsoleData;

// The Brain Console's question box: a question goes to the routing daemon
// (through the router client and its fallbacks), its answer shows under the
// agent that gave it, and both leave a thought in the console's store.
class BrainConsoleModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(QString lastAnswer READ lastAnswer NOTIFY lastAnswerChanged)
    Q_PROPERTY(QString lastAnsweringAgent READ lastAnsweringAgent NOTIFY lastAnsweringAgentChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendEnabledChanged)
    // The chat engine, read only for the agent a question is addressed to.
    Q_PROPERTY(QObject *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(BrainConsoleData *data READ data WRITE setData NOTIFY dataChanged)

public:
    static inline const QString unreachableText = QStringLiteral("(router unreachable)");

    explicit BrainConsoleModel(QObject *parent = nullptr);

    QString question() const { return m_question; }
    void setQuestion(const QString &question);
    bool asking() const { return m_asking; }
    QString lastAnswer() const { return m_lastAnswer; }
    QString lastAnsweringAgent() const { return m_lastAnsweringAgent; }
    bool sendEnabled() const;
    QObject *chat() const { return m_chat; }
    void setChat(QObject *chat);
    BrainConsoleData *data() const { return m_data; }
    void setData(BrainConsoleData *data);

    // Sends the question unless it is blank or one is on its way already.
    Q_INVOKABLE void ask();

signals:
    void questionChanged();
    void askingChanged();
    void lastAnswerChanged();
    void lastAnsweringAgentChanged();
    void sendEnabledChanged();
    void chatChanged();
    void dataChanged();

private:
    // The console may close while the router thinks: the answer then finds
    // no model and changes nothing.
    static QCoro::Task<> route(QPointer<BrainConsoleModel> self, QString question, QString agent);
    void setAsking(bool asking);
    void setAnswer(const QString &answer, const QString &agent);
    void push(const QString &thought);

    QString m_question;
    bool m_asking = false;
    QString m_lastAnswer;
    QString m_lastAnsweringAgent;
    QPointer<QObject> m_chat;
    QPointer<BrainConsoleData> m_data;
};
