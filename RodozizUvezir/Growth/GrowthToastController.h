#pragma once

#include "Growth/GrowthRecords.h"
#include "Growth/GrowthViewModel.h"

#include <QSet>
#include <QTimer>

#include <chrono>
#include <optional>

// Announces new growth events. While on screen it polls the feed; the first
// feed with events only teaches it what is known, and afterwards a newest
// event it has not seen is shown for a while. Failures change nothing.
class GrowthToastController : public GrowthViewModel
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool hasLatest READ hasLatest NOTIFY latestChanged)
    Q_PROPERTY(QString latestTitle READ latestTitle NOTIFY latestChanged)
    Q_PROPERTY(QString latestWhat READ latestWhat NOTIFY latestChanged)
    // "+<xp> XP", or empty for an event without experience.
    Q_PROPERTY(QString latestXPText READ latestXPText NOTIFY latestChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY latestChanged)
    Q_PROPERTY(QStringList seenIDs READ seenIDList NOTIFY seenIDsChanged)
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollIntervalChanged)
    Q_PROPERTY(int hideDelay READ hideDelay WRITE setHideDelay NOTIFY hideDelayChanged)

public:
    static constexpr std::chrono::milliseconds defaultPollInterval{20'000};
    static constexpr std::chrono::milliseconds defaultHideDelay{5'000};

    explicit GrowthToastController(QObject *parent = nullptr);

    bool isVisible() const { return m_visible; }

    const std::optional<GrowthEvent> &latest() const { return m_latest; }
    bool hasLatest() const { return m_latest.has_value(); }
    QString latestTitle() const;
    QString latestWhat() const;
    QString latestXPText() const;
    QString accessibleLabel() const;
    const QSet<QString> &seenIDs() const { return m_seenIDs; }
    QStringList seenIDList() const;

    int pollInterval() const { return m_pollInterval; }
    void setPollInterval(int milliseconds);
    int hideDelay() const { return m_hideDelay; }
    void setHideDelay(int milliseconds);

    // One look at the feed; a look still under way is left to finish.
    Q_INVOKABLE void pollOnce();

    // The newest event: the greatest `ts` compared by code points, the first
    // in feed order among equals. Nothing for an empty feed.
    static std::optional<GrowthEvent> newestOf(const QList<GrowthEvent> &feed);
    // Applies one feed to the state; true when it announced an event.
    bool take(const QList<GrowthEvent> &feed);

signals:
    void visibleChanged();
    void latestChanged();
    void seenIDsChanged();
    void pollIntervalChanged();
    void hideDelayChanged();
    // A look at the feed ended with an answer, whatever it held.
    void pollFinished();

private:
    void start(quint64 generation, CancelToken cancel) override;
    void appeared() override;
    void left() override;
    void show(const GrowthEvent &event);
    void setVisible(bool visible);

    bool m_visible = false;
    bool m_polling = false;
    std::optional<GrowthEvent> m_latest;
    QSet<QString> m_seenIDs;
    int m_pollInterval = int(defaultPollInterval.count());
    int m_hideDelay = int(defaultHideDelay.count());
    // Each show counts; a hide belongs to the show that started it.
    quint64 m_shows = 0;
    QTimer m_pollTimer;
};
