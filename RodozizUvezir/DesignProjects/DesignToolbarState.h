#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The one shared record of the design tools: the canvas tool in force, the
// viewport width of the design, live preview of the brief, the project's
// comment count, the visual edits made since the last revision and the page
// those edits left on the canvas. One per
// process, owned by the application object; main thread only. Nothing of it
// is saved.
//
// QML reads and writes the tool and the viewport by raw value ("select",
// "tablet"): QML only reaches enumerators that start with a capital.
class DesignToolbarState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString activeTool READ activeToolText WRITE setActiveToolText NOTIFY activeToolChanged)
    Q_PROPERTY(int noteCount READ noteCount WRITE setNoteCount NOTIFY noteCountChanged)
    Q_PROPERTY(QVariantList editLog READ editLogValue NOTIFY editLogChanged)
    Q_PROPERTY(QVariant lastLayerInspect READ lastLayerInspectValue NOTIFY lastLayerInspectChanged)
    Q_PROPERTY(QString viewport READ viewportText WRITE setViewportText NOTIFY viewportChanged)
    Q_PROPERTY(bool liveMode READ liveMode WRITE setLiveMode NOTIFY liveModeChanged)
    Q_PROPERTY(int changingEditCount READ changingEditCount NOTIFY editLogChanged)
    // Every case in order, each a map of "id", "label", "symbol" (and "width"
    // for a viewport, 0 for none).
    Q_PROPERTY(QVariantList tools READ toolsValue CONSTANT)
    Q_PROPERTY(QVariantList viewports READ viewportsValue CONSTANT)

public:
    enum class Tool { select, comment, type, color, layer, notes };
    Q_ENUM(Tool)
    enum class Viewport { desktop, tablet, mobile, fluid };
    Q_ENUM(Viewport)

    static QList<Tool> allTools();
    static QString rawValue(Tool tool);
    static QString label(Tool tool);
    static QString symbol(Tool tool);
    // Exact, case-sensitive match of a raw value.
    static std::optional<Tool> toolFromRawValue(const QString &raw);

    static QList<Viewport> allViewports();
    static QString rawValue(Viewport viewport);
    static QString label(Viewport viewport);
    static QString symbol(Viewport viewport);
    // Points; none for fluid, which takes the full width offered.
    static std::optional<int> width(Viewport viewport);
    static std::optional<Viewport> viewportFromRawValue(const QString &raw);

    // One direct manipulation of the rendered design. Equal only when all
    // seven fields are; each record gets its own fresh id.
    struct VisualEdit
    {
        enum class Kind { text, color, layerInspect };

        VisualEdit(Kind kind, QString selector, QString breadcrumb, QString before, QString after,
                   QDateTime ts);

        QUuid id;
        Kind kind;
        QString selector;
        QString breadcrumb;
        QString before;
        QString after;
        QDateTime ts;

        static QString rawValue(Kind kind);
        static std::optional<Kind> kindFromRawValue(const QString &raw);
        QVariantMap toVariant() const;
        friend bool operator==(const VisualEdit &, const VisualEdit &) = default;
    };

    explicit DesignToolbarState(QObject *parent = nullptr);

    Tool activeTool() const { return m_activeTool; }
    void setActiveTool(Tool tool);
    int noteCount() const { return m_noteCount; }
    void setNoteCount(int count);
    const QList<VisualEdit> &editLog() const { return m_editLog; }
    const std::optional<VisualEdit> &lastLayerInspect() const { return m_lastLayerInspect; }
    Viewport viewport() const { return m_viewport; }
    void setViewport(Viewport viewport);
    bool liveMode() const { return m_liveMode; }
    void setLiveMode(bool on);

    // Appends without any check or limit; a layer inspect also becomes the last one.
    void appendEdit(const VisualEdit &edit);
    Q_INVOKABLE void clearEditLog();
    // Takes the edits with these ids out of the log, keeping the others in
    // order; the last layer inspect stays.
    void removeEdits(const QSet<QUuid> &ids);
    void clearLastLayerInspect();
    // The text and colour edits of the log: those that change the design.
    int changingEditCount() const;

    // The page the canvas shows for the design `artifact` once the user has
    // edited it in place (text retyped, colours picked): a canvas built
    // anew shows it rather than the bare design, and a build writes it.
    // Kept for one design at a time; a newer design's page replaces it.
    void keepCanvasPage(const QString &artifact, const QString &page);
    std::optional<QString> canvasPageFor(const QString &artifact) const;

signals:
    void activeToolChanged();
    void noteCountChanged();
    void editLogChanged();
    // One edit added to the log, after editLogChanged.
    void editAppended(const DesignToolbarState::VisualEdit &edit);
    void lastLayerInspectChanged();
    void viewportChanged();
    void liveModeChanged();
    void canvasPageChanged();

private:
    QString activeToolText() const { return rawValue(m_activeTool); }
    void setActiveToolText(const QString &raw);
    QString viewportText() const { return rawValue(m_viewport); }
    void setViewportText(const QString &raw);
    QVariantList editLogValue() const;
    QVariant lastLayerInspectValue() const;
    static QVariantList toolsValue();
    static QVariantList viewportsValue();

    Tool m_activeTool = Tool::select;
    int m_noteCount = 0;
    QList<VisualEdit> m_editLog;
    std::optional<VisualEdit> m_lastLayerInspect;
    Viewport m_viewport = Viewport::fluid;
    bool m_liveMode = false;
    QString m_canvasArtifact;
    QString m_canvasPage;
};

size_t qHash(const DesignToolbarState::VisualEdit &edit, size_t seed = 0);
