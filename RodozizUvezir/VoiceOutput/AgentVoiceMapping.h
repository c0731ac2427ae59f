#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Every agent's voices: an ElevenLabs cloud voice, a system voice and a line
// on how the agent speaks. Unknown agents speak as the companion.
namespace AgentVoiceMapping {

struct ElevenLabsVoice
{
    QString id;
    QString displayName;
    QString lang;
    QString character;
};

struct AppleVoice
{
    QString name;
    QString lang;
    QString character;
};

struct AgentVoice
{
    QString agentID;
    ElevenLabsVoice elevenLabs;
    AppleVoice appleVoice;
    QString personality;
};

// Keyed by the lower-case agent id.
const QHash<QString, AgentVoice> &voices();

// The agent's row; none, empty or unknown ids get the "companion" row.
const AgentVoice &voice(const std::optional<QString> &agentID);
QString elevenLabsVoiceID(const std::optional<QString> &agentID);
QString appleVoiceName(const std::optional<QString> &agentID);
QString personality(const std::optional<QString> &agentID);

} // namespace AgentVoiceMapping
