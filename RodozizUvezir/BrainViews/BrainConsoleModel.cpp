/*
 * Holds the question box's state. On ask it trims the question, marks the model as asking, records
 * the question as a thought and routes it in a detached coroutine. That coroutine sets the answer
 * and clears asking; on success it also clears the question and records the reply.
 */
#include "BrainConsoleModel.h"

#include "BrainViews/BrainConsoleData.h"
#include "BrainViews/BrainConsoleTexts.h"
#include "Lanes/DazerorRouterClient.h"

namespace {

// The field's own check: spaces and tabs only, so a question of line feeds
// still enables the button (and `ask` then does nothing).
bool blankOfSpacesAndTabs(const QString &text)
{
    // An empty question skips the loop and counts as blank, so send starts out disabled.
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

BrainConsoleModel::BrainConsoleModel(QObject *parent)
    : QObject(parent)
{
}

void BrainConsoleModel::setQuestion(const QString &question)
{
    if (m_question == question)
        return;
    // sendEnabled is computed, so it is compared before and after the change and its signal fires
    // only when it flips; setAsking does the same.
    const bool wasEnabled = sendEnabled();
    m_question = question;
    emit questionChanged();
    if (sendEnabled() != wasEnabled)
        emit sendEnabledChanged();
}

bool BrainConsoleModel::sendEnabled() const
{
    return !m_asking && !blankOfSpacesAndTabs(m_question);
}

void BrainConsoleModel::setChat(QObject *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    emit chatChanged();
}

void BrainConsoleModel::setData(BrainConsoleData *data)
{
    if (m_data == data)
        return;
    m_data = data;
    emit dataChanged();
}

void BrainConsoleModel::ask()
{
    const QString question = m_question.trimmed();
    if (question.isEmpty() || m_asking)
        return;
    setAsking(true);
    // The agent comes from the chat object's targetAgent property; with no chat, or an empty
    // value, the question goes to companion.
    QString agent = m_chat ? m_chat->property("targetAgent").toString() : QString();
    if (agent.isEmpty())
        agent = QStringLiteral("companion");
    push(BrainConsoleFormat::questionThought(question));
    route(QPointer(this), question, agent);
}

QCoro::Task<> BrainConsoleModel::route(QPointer<BrainConsoleModel> self, QString question, QString agent)
{
    const std::optional<DazerorRouterClient::RouteReply> reply = co_await DazerorRouterClient::route(question, agent);
    if (!self)
        co_return;
    if (!reply) {
        // On failure the question stays in the box for another try, and no reply thought is
        // pushed.
        self->setAnswer(unreachableText, agent);
        self->setAsking(false);
        co_return;
    }
    self->setAnswer(reply->text, reply->agent);
    self->setAsking(false);
    // Clearing asking first can enable send for a moment before the emptied question disables it
    // again.
    self->setQuestion(QString());
    self->push(BrainConsoleFormat::replyThought(*reply));
}

void BrainConsoleModel::setAsking(bool asking)
{
    if (m_asking == asking)
        return;
    const bool wasEnabled = sendEnabled();
    m_asking = asking;
    emit askingChanged();
    if (sendEnabled() != wasEnabled)
        emit sendEnabledChanged();
}

void BrainConsoleModel::setAnswer(const QString &answer, const QString &agent)
{
    if (m_lastAnswer != answer) {
        m_lastAnswer = answer;
        emit lastAnswerChanged();
    }
    if (m_lastAnsweringAgent != agent) {
        m_lastAnsweringAgent = agent;
        emit lastAnsweringAgentChanged();
    }
}

void BrainConsoleModel::push(const QString &thought)
{
    // Without a store, the thought is dropped.
    if (m_data)
        m_data->push(thought);
}
