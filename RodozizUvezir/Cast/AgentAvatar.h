#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

#include <optional>

// The small square face that stands for an agent at any size: its cast
// portrait when the resource bundle has one ("avatar-cut.png", else
// "avatar.png" in "Cast/<agent id>"), fitted into the square and centred,
// else the drawn face. AgentAvatar.qml wraps it with the look's tooltip.
//
// Portraits are looked up once per id and process, hits and misses alike, on
// the main thread, so a portrait added while the studio runs shows after the
// next start.
class AgentAvatar : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    // Tints the drawn face's tile; unset (an invalid colour) means system blue.
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor RESET resetAccentColor
                   NOTIFY accentColorChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY agentIDChanged)
    Q_PROPERTY(bool showsPortrait READ showsPortrait NOTIFY agentIDChanged)

public:
    // The largest side, in device pixels, that the face is painted at; a
    // larger avatar is that picture scaled up.
    static constexpr int maxTextureSide = 2048;

    explicit AgentAvatar(QQuickItem *parent = nullptr);

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    QColor accentColor() const { return m_accent; }
    void setAccentColor(const QColor &colour);
    void resetAccentColor() { setAccentColor(QColor()); }
    QString tooltip() const;
    bool showsPortrait() const { return !m_portrait.isNull(); }

    void paint(QPainter *painter) override;

    // The agent's portrait, read from the bundle at its first request.
    static std::optional<QImage> castAvatarImage(const QString &agentID);
    // Forgets every portrait and miss, for tests.
    static void clearPortraitCache();

signals:
    void agentIDChanged();
    void sizeChanged();
    void accentColorChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void fitTexture();

    QString m_agentID;
    qreal m_size = 0;
    QColor m_accent;
    QImage m_portrait;
};
