#pragma once

#include "Chat/ChatViewModel.h"
#include "Fleet/ComputeStatusService.h"
#include "Models/OllamaCatalogService.h"

#include <QMap>
#include <QString>

#include <optional>

// Publishes a real chat engine's turn state as a turn would, without one.
class ChatEngineTestSeam
{
public:
    static void setSending(ChatViewModel &chat, bool sending) { chat.setIsSending(sending); }
    static void setDispatch(ChatViewModel &chat, const std::optional<QString> &host,
                            const std::optional<QString> &engine)
    {
        chat.setLastDispatchEngine(engine);
        chat.setLastDispatchHost(host);
    }
    static void setHost(ChatViewModel &chat, const std::optional<QString> &host) { chat.setLastDispatchHost(host); }
    static void setTurnMs(ChatViewModel &chat, const std::optional<qint64> &ms) { chat.setLastTurnDurationMs(ms); }
};

// Publishes a real catalog's host reachability as a refresh would, without probing.
class OllamaCatalogTestSeam
{
public:
    static void setReach(OllamaCatalogService &catalog, const QMap<QString, bool> &reach)
    {
        catalog.setHostReachability(reach);
    }
};

// Publishes a real compute status's records as a refresh would, including
// states its partners cannot reach together (two surfaces at work, a
// surface without a record).
class ComputeStatusTestSeam
{
public:
    static void setSnapshots(ComputeStatusService &service, const ComputeStatusService::Snapshots &snapshots)
    {
        service.m_snapshots = snapshots;
        emit service.snapshotsChanged();
    }
};
