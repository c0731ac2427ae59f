/*
 * Finds, for one agent, the first medium whose file the cast bundle has, in the order model, clip,
 * cut-out still, plain still, and maps that find to the kind of figure the view draws. Setters
 * re-resolve only once componentComplete has run, so properties set while QML builds the object
 * cost one lookup at the end. refresh stores the URLs, content and accent together, then emits
 * resolved once.
 */
#include "Agent3DAssets.h"

#include "Cast/CastMedia.h"
#include "Core/StandardAgents.h"

Agent3DAssets::Agent3DAssets(QObject *parent)
    : QObject(parent)
{
}

// Returns at the first hit, so at most one URL is set; with withModel false the model stays empty
// and the search starts at the clip.
Agent3DAssets::Found Agent3DAssets::resolve(const QString &agentID, bool withModel)
{
    Found found;
    if (withModel)
        found.model = CastMedia::castURL(agentID, QStringLiteral("avatar-3d"), QStringLiteral("glb"));
    if (!found.model.isEmpty())
        return found;
    found.clip = CastMedia::castURL(agentID, QStringLiteral("talking-head"), QStringLiteral("mp4"));
    if (!found.clip.isEmpty())
        return found;
    found.image = CastMedia::castURL(agentID, QStringLiteral("avatar-cut"), QStringLiteral("png"));
    if (found.image.isEmpty())
        found.image = CastMedia::castURL(agentID, QStringLiteral("avatar"), QStringLiteral("png"));
    return found;
}

Agent3DAssets::Content Agent3DAssets::contentFor(const QString &agentID, const Found &found)
{
    // Checked before any file, so the overlord keeps its own figure even when media for it exist.
    if (agentID == StandardAgents::overlordID)
        return Overlord;
    if (!found.model.isEmpty())
        return Scene;
    if (!found.clip.isEmpty())
        return Clip;
    if (!found.image.isEmpty())
        return Image;
    return DrawnAvatar;
}

void Agent3DAssets::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    if (m_complete)
        refresh();
}

void Agent3DAssets::setThreeDAvailable(bool available)
{
    if (available == m_threeD)
        return;
    m_threeD = available;
    emit threeDAvailableChanged();
    if (m_complete)
        refresh();
}

void Agent3DAssets::refresh()
{
    m_found = resolve(m_agentID, m_threeD);
    m_content = contentFor(m_agentID, m_found);
    m_accent = StandardAgents::accentColor(m_agentID).value_or(QColor());
    emit resolved();
}

void Agent3DAssets::componentComplete()
{
    m_complete = true;
    refresh();
}
