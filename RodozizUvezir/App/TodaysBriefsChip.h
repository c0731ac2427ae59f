#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class MainCanvasState;
class QFileSystemWatcher;
class QTimer;

// The header's today's-briefs chip: how many of the agents' daily brief
// videos exist for today, and a click that opens the designer's soul
// dashboard on its Briefs tab. The count follows the dailies folder (or its
// nearest existing parent while it is missing) and the change of the UTC day.
class TodaysBriefsChip : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MainCanvasState *canvasState READ canvasState WRITE setCanvasState NOTIFY canvasStateChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // "<count>/7".
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    // The chip's violet, for its symbol, fill and stroke; never text.
    Q_PROPERTY(QColor tint READ tint CONSTANT)
public:
    using Clock = std::function<QDateTime()>;

    explicit TodaysBriefsChip(QObject *parent = nullptr);
    ~TodaysBriefsChip() override;

    void setClock(Clock clock);

    MainCanvasState *canvasState() const { return m_canvas; }
    void setCanvasState(MainCanvasState *canvas);
    int count() const { return m_count; }
    QString countText() const;
    static QColor tint() { return QColor::fromRgbF(0.59f, 0.39f, 0.93f); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void open();

signals:
    void canvasStateChanged();
    void countChanged();

private:
    void watchNearestFolder();
    void scheduleDayChange();

    QPointer<MainCanvasState> m_canvas;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_dayTimer = nullptr;
    Clock m_clock = &QDateTime::currentDateTimeUtc;
    int m_count = 0;
};
