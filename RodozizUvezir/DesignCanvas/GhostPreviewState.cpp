/*
 * Exposes the live design service's optional ghost HTML to QML as `hasGhost` and `page`, both
 * recomputed from the service on each read. The service's change signal is forwarded as
 * `ghostChanged`. `keep` commits the ghost into the linked chat and `discard` clears it. Either
 * link may be filled from the QML environment when the component completes.
 */
#include "GhostPreviewState.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/LiveDesignService.h"

GhostPreviewState::GhostPreviewState(QObject *parent)
    : QObject(parent)
{
}

void GhostPreviewState::componentComplete()
{
    if (!m_liveDesign)
        setLiveDesign(QmlEnvironment::lookup<LiveDesignService>(this, "LiveDesignService"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
}

void GhostPreviewState::setLiveDesign(LiveDesignService *liveDesign)
{
    if (m_liveDesign == liveDesign)
        return;
    // Drops the link to the previous service before the new one is connected.
    disconnect(m_ghostLink);
    m_liveDesign = liveDesign;
    if (liveDesign)
        m_ghostLink = connect(liveDesign, &LiveDesignService::ghostHTMLChanged, this, &GhostPreviewState::ghostChanged);
    emit liveDesignChanged();
    // `hasGhost` and `page` depend on which service is linked, so they are re-announced.
    emit ghostChanged();
}

void GhostPreviewState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    // The chat needs no signal link; it is used only when `keep` commits.
    m_chat = chat;
    emit chatChanged();
}

bool GhostPreviewState::hasGhost() const
{
    return m_liveDesign && m_liveDesign->ghostHTML().has_value();
}

QString GhostPreviewState::page() const
{
    return hasGhost() ? pageFor(*m_liveDesign->ghostHTML()) : QString();
}

void GhostPreviewState::keep()
{
    // Does nothing unless both links are set.
    if (m_liveDesign && m_chat)
        m_liveDesign->commitGhost(m_chat);
}

void GhostPreviewState::discard()
{
    if (m_liveDesign)
        m_liveDesign->clearGhost();
}

// Model output on the dark canvas, drawn at its own size.
QString GhostPreviewState::pageFor(const QString &ghost)
{
    // The ghost is inserted raw because it is markup to render. Only the surrounding page sets the
    // dark background and padding.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n"
                          "<style>html,body{margin:0;background:#0c0e15;color:#e6e6f0;font:14px system-ui}"
                          "body{padding:24px;box-sizing:border-box}</style>\n</head><body>")
           + ghost + QStringLiteral("</body></html>");
}
