#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The latest caption of what the device camera saw, offered to the agents'
// prompts for 90 s after it was stored. Holds no images; the camera chip
// captions a frame and hands the caption over.
class CameraContextService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString latestCaption READ latestCaptionText NOTIFY latestCaptionChanged)
    Q_PROPERTY(QDateTime updatedAt READ updatedAtValue NOTIFY updatedAtChanged)
    // Read on demand: freshness runs out without a signal.
    Q_PROPERTY(bool isRecent READ isRecent NOTIFY updatedAtChanged)
public:
    static constexpr std::chrono::seconds freshness{90};

    explicit CameraContextService(QObject *parent = nullptr);

    // Stores the trimmed caption; a blank one changes nothing.
    Q_INVOKABLE void update(const QString &caption);

    std::optional<QString> latestCaption() const { return m_latestCaption; }
    std::optional<QDateTime> updatedAt() const { return m_updatedAt; }
    bool isRecent() const;
    // The prompt block of a recent caption; "" otherwise.
    virtual QString contextPrefix() const;

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void latestCaptionChanged();
    void updatedAtChanged();

private:
    QString latestCaptionText() const { return m_latestCaption.value_or(QString()); }
    QDateTime updatedAtValue() const { return m_updatedAt.value_or(QDateTime()); }

    std::optional<QString> m_latestCaption;
    std::optional<QDateTime> m_updatedAt;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
};
