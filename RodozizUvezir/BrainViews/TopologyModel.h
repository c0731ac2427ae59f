#pragma once

#include "Core/Colours.h"
#include "Fleet/ComputeStatusService.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>

#include <optional>

class ChatViewModel;

// One compute surface as the topology diagram draws it.
struct TopologyNode
{
    enum class Connector { active, reachable, offline };

    QString id;
    QString label;
    QString symbol;
    // The engine on one line, else "ready" or "not connected".
    QString statusLine;
    bool statusIsEngine = false;
    bool active = false;
    bool reachable = false;
    QString badge;
    QColor badgeColour;
    QColor statusColour;
    QColor ringColour;
    qreal ringWidth = 1;
    QColor discColour;
    QColor symbolColour;
    QColor outlineColour;
    qreal outlineWidth = 0.5;
    Connector connector = Connector::offline;
    QColor connectorColour;
    qreal connectorWidth = 1;

    bool dashed() const { return connector == Connector::offline; }
    QVariantMap forScreens() const;
};

// What the live topology diagram shows: the four compute surfaces, in the
// surfaces' order, and the line on the last dispatched turn. It follows the
// compute status and the chat engine, both taken from the QML environment
// when the model is built there, and rebuilds on every change either
// publishes. Without a compute status every surface reads as unreachable.
class TopologyModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ComputeStatusService *compute READ compute WRITE setCompute NOTIFY computeChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    // The tone's colours the nodes are drawn in (the view's Surface.colours).
    Q_PROPERTY(ColourGroup *colours READ colours WRITE setColours NOTIFY rebuilt)
    // Each node: TopologyNode::forScreens.
    Q_PROPERTY(QVariantList nodes READ nodesForScreens NOTIFY rebuilt)
    // Empty while the host, the engine or the duration is missing.
    Q_PROPERTY(QString lastTurnLine READ lastTurnText NOTIFY rebuilt)
    Q_PROPERTY(bool anyActive READ anyActive NOTIFY rebuilt)
    // Counts the rebuilds; each one restarts the flow dots.
    Q_PROPERTY(int revision READ revision NOTIFY rebuilt)
    Q_PROPERTY(int nodeWidth READ nodeWidth CONSTANT)
    Q_PROPERTY(int nodeHeight READ nodeHeight CONSTANT)
    Q_PROPERTY(int nodeSpacing READ nodeSpacing CONSTANT)
    Q_PROPERTY(int userBubbleSize READ userBubbleSize CONSTANT)
public:
    using Surface = ComputeStatusService::Surface;
    using Snapshot = ComputeStatusService::Snapshot;

    explicit TopologyModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ComputeStatusService *compute() const { return m_compute; }
    void setCompute(ComputeStatusService *compute);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    ColourGroup *colours() const { return m_colours; }
    void setColours(ColourGroup *colours);

    const QList<TopologyNode> &nodes() const { return m_nodes; }
    QVariantList nodesForScreens() const;
    const std::optional<QString> &lastTurnLine() const { return m_lastTurnLine; }
    QString lastTurnText() const { return m_lastTurnLine.value_or(QString()); }
    bool anyActive() const;
    int revision() const { return m_revision; }
    const ColourGroup &palette() const;

    // Where a node sits in an area `width` wide: the connectors' slots.
    Q_INVOKABLE static double slotWidth(double width);
    Q_INVOKABLE static double endX(int index, double width);

    static int nodeWidth() { return 140; }
    static int nodeHeight() { return 120; }
    static int nodeSpacing() { return 24; }
    static int userBubbleSize() { return 64; }

    // A surface without a snapshot is unreachable, idle and without engine.
    static TopologyNode node(Surface surface, const std::optional<Snapshot> &snapshot, const ColourGroup &colours);
    static QColor surfaceColour(Surface surface);
    static QString symbol(Surface surface);
    // "Last turn: <host> · <engine> · <seconds>s", present only with all three.
    static std::optional<QString> lastTurnLine(const std::optional<QString> &host, const std::optional<QString> &engine,
                                               const std::optional<qint64> &milliseconds);
    // Line breaks and tabs as spaces, so a text keeps to one line.
    static QString oneLine(const QString &text);

signals:
    void computeChanged();
    void chatChanged();
    void rebuilt();

private:
    void rebuild();

    QPointer<ComputeStatusService> m_compute;
    QPointer<ChatViewModel> m_chat;
    QPointer<ColourGroup> m_colours;
    QMetaObject::Connection m_computeLink;
    QList<QMetaObject::Connection> m_chatLinks;
    QList<TopologyNode> m_nodes;
    std::optional<QString> m_lastTurnLine;
    int m_revision = 0;
};
