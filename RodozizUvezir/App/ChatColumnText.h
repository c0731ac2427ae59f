#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The words the chat column, its topology tab and the stage banner show.
namespace ChatColumnText {

// The compute surface a running turn works on, from the engine's dispatch
// host: "mac" → "Mac", "windows"/"zode1" → "Zode1", any other host containing
// "cloud" → "Cloud". Exact, case-sensitive; nothing while no turn runs.
std::optional<QString> activeSurfaceLabel(bool isSending, const std::optional<QString> &dispatchHost);

// The title of an agent on stage: the built-in names by exact id, any other
// id capitalised at white space only ("Zoruviz-Claude" → "Zoruviz-claude").
QString stageDisplayName(const QString &agentID);

// "Chatting with <target>", the raw id capitalised word by word.
QString chattingCaption(const QString &targetAgent);

} // namespace ChatColumnText

// The same words for the views.
class ChatColumnTextSingleton : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The label, or null while no surface works.
    Q_INVOKABLE QVariant activeSurfaceLabel(bool isSending, const QVariant &dispatchHost) const;
    Q_INVOKABLE QString stageDisplayName(const QString &agentID) const { return ChatColumnText::stageDisplayName(agentID); }
    Q_INVOKABLE QString chattingCaption(const QString &targetAgent) const
    {
        return ChatColumnText::chattingCaption(targetAgent);
    }
    // The agent's accent, or the banner's fallback blue.
    Q_INVOKABLE QColor stageAccent(const QString &agentID) const;
};
