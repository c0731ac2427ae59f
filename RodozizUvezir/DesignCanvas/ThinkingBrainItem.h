#pragma once

#include <QQuickPaintedItem>

// The breathing brain's drawing surface: paints the frame of the current
// time for its mood. The view's frame animation calls advance() once a frame;
// nothing is kept between frames.
class ThinkingBrainItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool isThinking READ isThinking WRITE setThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(QString title READ title NOTIFY isThinkingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY isThinkingChanged)
    // Frames painted so far.
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
public:
    explicit ThinkingBrainItem(QQuickItem *parent = nullptr);

    bool isThinking() const { return m_thinking; }
    void setThinking(bool thinking);
    int frameCount() const { return m_frames; }
    QString title() const;
    QString subtitle() const;

    Q_INVOKABLE void advance() { update(); }

    void paint(QPainter *painter) override;

signals:
    void isThinkingChanged();
    void frameCountChanged();

private:
    bool m_thinking = false;
    int m_frames = 0;
};
