#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class ChatViewModel;
class ClusterClient;
class DesignToolbarState;
class QMimeData;

// What the design plane (DesignPlane.qml) shows and does: the newest
// artifact as a page, the viewport width and badge, the layer toast, drops
// and the vision critique. It keeps no design of its own: the page follows the
// chat engine's newest artifact. Partners come from the QML environment and
// may be absent; main thread only.
class DesignPlaneState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(DesignToolbarState *toolbar READ toolbar WRITE setToolbar NOTIFY toolbarChanged)
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY clusterChanged)
    Q_PROPERTY(bool hasArtifact READ hasArtifact NOTIFY pageChanged)
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString activeTool READ activeTool NOTIFY activeToolChanged)
    // 0 when the design takes the full width.
    Q_PROPERTY(int canvasMaxWidth READ canvasMaxWidth NOTIFY viewportChanged)
    // "Tablet · 768px"; empty for fluid.
    Q_PROPERTY(QString viewportBadge READ viewportBadge NOTIFY viewportChanged)
    Q_PROPERTY(QString viewportSymbol READ viewportSymbol NOTIFY viewportChanged)
    Q_PROPERTY(bool isHoveringDrop READ isHoveringDrop WRITE setHoveringDrop NOTIFY isHoveringDropChanged)
    Q_PROPERTY(bool visionInFlight READ visionInFlight NOTIFY visionInFlightChanged)
    // Empty while no toast shows.
    Q_PROPERTY(QString layerToast READ layerToast NOTIFY layerToastChanged)

public:
    static constexpr std::chrono::milliseconds defaultLayerToastDuration{2500};
    static inline const QString visionModel = QStringLiteral("llava:7b");
    static inline const QString critiqueAuthor = QStringLiteral("llava:7b · mac");
    static inline const QString critiquePrompt = QStringLiteral(
        "You are a design critic. Comment briefly on the visual hierarchy, contrast, spacing, and Apple-feel of "
        "this UI screenshot. 3-5 bullets max.");

    explicit DesignPlaneState(QObject *parent = nullptr);
    ~DesignPlaneState() override;

    void classBegin() override {}
    void componentComplete() override;

    ChatViewModel *chat() const;
    void setChat(ChatViewModel *chat);
    DesignToolbarState *toolbar() const;
    void setToolbar(DesignToolbarState *toolbar);
    ClusterClient *cluster() const;
    void setCluster(ClusterClient *cluster);

    bool hasArtifact() const { return !m_page.isEmpty(); }
    const QString &page() const { return m_page; }
    QString activeTool() const;
    int canvasMaxWidth() const;
    QString viewportBadge() const;
    QString viewportSymbol() const;
    bool isHoveringDrop() const { return m_isHoveringDrop; }
    void setHoveringDrop(bool hovering);
    bool visionInFlight() const { return m_visionCalls > 0; }
    const QString &layerToast() const { return m_layerToast; }

    void setLayerToastDuration(std::chrono::milliseconds duration) { m_layerToastDuration = duration; }

    // The page's events.
    Q_INVOKABLE void handleTextEdit(const QString &selector, const QString &breadcrumb, const QString &before,
                                    const QString &after);
    Q_INVOKABLE void handleLayerInspect(const QString &selector, const QString &breadcrumb);

    // A drop as QML's DropArea delivers it (its drag event).
    Q_INVOKABLE void handleDropEvent(QObject *dragEvent);
    // Handles the first usable item: HTML or plain text goes into the design,
    // an image (or an image file) to the vision critique.
    void handleDrop(const QMimeData &data);
    void insertBlockSnippet(const QString &text);
    QCoro::Task<> runVision(QImage image);

    static std::optional<QByteArray> pngDataFor(const QImage &image);
    // Strict UTF-8; nothing for anything else.
    static std::optional<QString> coerceString(const QByteArray &data);

signals:
    void chatChanged();
    void toolbarChanged();
    void clusterChanged();
    void pageChanged();
    void activeToolChanged();
    void viewportChanged();
    void isHoveringDropChanged();
    void visionInFlightChanged();
    void layerToastChanged();
    // A vision critique's message is in the chat.
    void critiquePosted();

private:
    void refreshPage();
    void setLayerToast(const QString &text);
    void beginVisionCall();
    void endVisionCall();
    // Encodes off the main thread (a large picture takes a while), then asks
    // the model and posts its answer.
    QCoro::Task<> critique(std::function<std::optional<QByteArray>()> encode);

    QPointer<ChatViewModel> m_chat;
    QPointer<DesignToolbarState> m_toolbar;
    QPointer<ClusterClient> m_cluster;
    QMetaObject::Connection m_artifactLink;
    QList<QMetaObject::Connection> m_toolbarLinks;
    QString m_artifact;
    QString m_page;
    bool m_isHoveringDrop = false;
    int m_visionCalls = 0;
    QString m_layerToast;
    std::chrono::milliseconds m_layerToastDuration = defaultLayerToastDuration;
};
