#pragma once

#include "Platform/MemoryInfo.h"
#include "Platform/MemoryPressureSource.h"
#include "Platform/Network.h"

#include <QColor>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// This machine's memory, sampled every few seconds and on every pressure
// event, and the guard of local model loads: it estimates what a model will
// take and unloads the largest model this machine's Ollama holds when room
// is short. Lines go to standard output with the "[MemGuard]" tag.
//
// The members the chat turn calls are virtual so that tests can stand in for
// the guard; the guard itself uses them like any caller.
class MemoryPressureGuard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double totalGB READ totalGB NOTIFY totalGBChanged)
    Q_PROPERTY(double freeGB READ freeGB NOTIFY freeGBChanged)
    Q_PROPERTY(Pressure pressure READ pressure NOTIFY pressureChanged)
    Q_PROPERTY(QString pressureLabel READ pressureLabel NOTIFY pressureChanged)
    Q_PROPERTY(QColor pressureColor READ pressureColor NOTIFY pressureChanged)
    Q_PROPERTY(Mode recommendedMode READ recommendedMode NOTIFY recommendedModeChanged)
    // An invalid date and an empty text while nothing was evicted.
    Q_PROPERTY(QDateTime lastEvictAt READ lastEvictAtValue NOTIFY lastEvictAtChanged)
    Q_PROPERTY(QString lastEvictedModel READ lastEvictedModelValue NOTIFY lastEvictedModelChanged)
public:
    // Raw values are the case names.
    enum class Pressure { normal, warning, critical };
    Q_ENUM(Pressure)
    enum class Mode { full, smallLocal, cloudOnly };
    Q_ENUM(Mode)

    static constexpr double safetyMarginGB = 2.0;
    static constexpr int maxEvictions = 5;
    // No time-out of Qt's own: a hung server would hold up the chat turn behind it.
    static constexpr std::chrono::milliseconds loadedListDeadline{60'000};
    static constexpr std::chrono::milliseconds unloadDeadline{10'000};
    // The most one turn waits for room, all evictions together.
    static constexpr std::chrono::milliseconds makeRoomDeadline{15'000};

    struct Options
    {
        QString meminfoPath = MemoryInfo::defaultPath;
        // The guard owns what this makes, from start to stop. Empty: the
        // kernel's pressure-stall file.
        std::function<MemoryPressureSource *()> makePressureSource;
        std::chrono::milliseconds sampleInterval{3000};
        // Time the server gets to hand memory back before the next sample.
        std::chrono::milliseconds evictionSettle{500};
    };

    explicit MemoryPressureGuard(QObject *parent = nullptr);
    explicit MemoryPressureGuard(Options options, QObject *parent = nullptr);
    ~MemoryPressureGuard() override;

    static QString rawValue(Pressure pressure);
    static QString rawValue(Mode mode);
    static std::optional<Pressure> pressureFromRawValue(const QString &raw);
    static std::optional<Mode> modeFromRawValue(const QString &raw);
    // "RAM OK", "RAM low", "RAM critical"
    static QString label(Pressure pressure);
    // Green, orange, red.
    static QColor color(Pressure pressure);

    // Samples now, then on a timer and on each pressure event, until stop.
    // A second start while started does nothing.
    Q_INVOKABLE void start();
    // Keeps the last published values.
    Q_INVOKABLE void stop();
    bool isStarted() const { return m_timer.isActive(); }

    double totalGB() const { return m_totalGB; }
    virtual double freeGB() const { return m_freeGB; }
    Pressure pressure() const { return m_pressure; }
    QString pressureLabel() const { return label(m_pressure); }
    QColor pressureColor() const { return color(m_pressure); }
    Mode recommendedMode() const { return m_mode; }
    std::optional<QDateTime> lastEvictAt() const { return m_lastEvictAt; }
    std::optional<QString> lastEvictedModel() const { return m_lastEvictedModel; }

    // GB an Ollama model is expected to take here (0 for cloud models).
    virtual double estimateCostGB(const QString &modelName) const;
    // Free memory covers the estimate and the safety margin.
    Q_INVOKABLE bool canFit(const QString &modelName) const;
    // Why the model cannot load now; nothing when it fits or costs nothing.
    virtual std::optional<QString> blockReason(const QString &modelName) const;
    // Evicts loaded models, at most five, until the model fits; whether it
    // does. Gives up (false) after makeRoomDeadline or as soon as `cancel`
    // fires, and never unloads the model itself.
    virtual QCoro::Task<bool> makeRoomFor(QString modelName, CancelToken cancel = {});
    // Unloads the largest loaded model that is not an embedding model and not
    // held for a running generation.
    QCoro::Task<> evictLargestLoadedModel();

    // Keeps a model that is generating off the eviction list while it lives.
    class Hold
    {
    public:
        Hold() = default;
        Hold(Hold &&other) noexcept;
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();

    private:
        friend class MemoryPressureGuard;
        Hold(MemoryPressureGuard *guard, QString modelName);
        void release();
        QPointer<MemoryPressureGuard> m_guard;
        QString m_modelName;
    };
    // The Ollama name as this machine's server lists it ("llama3" is "llama3:latest").
    [[nodiscard]] Hold holdWhileGenerating(const QString &modelName);
    bool isHeld(const QString &modelName) const;

signals:
    void totalGBChanged();
    void freeGBChanged();
    void pressureChanged();
    void recommendedModeChanged();
    void lastEvictAtChanged();
    void lastEvictedModelChanged();

private:
    struct LoadedModel
    {
        QString name;
        qint64 sizeBytes = 0;
    };

    void snapshotMemoryState();
    void onPressureRaised(MemoryPressureSource::Level level);
    // One eviction within `budget`; a cancel ends it at once, quietly.
    QCoro::Task<> evictLargest(QDeadlineTimer budget, CancelToken cancel);
    QCoro::Task<Net::Response> unload(QString modelName, std::chrono::milliseconds deadline, CancelToken cancel);
    std::optional<QList<LoadedModel>> evictableModels(const QByteArray &body) const;
    void recordEviction(const QString &modelName);

    QDateTime lastEvictAtValue() const { return m_lastEvictAt.value_or(QDateTime()); }
    QString lastEvictedModelValue() const { return m_lastEvictedModel.value_or(QString()); }

    Options m_options;
    QTimer m_timer;
    QPointer<MemoryPressureSource> m_source;
    double m_totalGB = 0;
    double m_freeGB = 0;
    Pressure m_pressure = Pressure::normal;
    Mode m_mode = Mode::full;
    std::optional<QDateTime> m_lastEvictAt;
    std::optional<QString> m_lastEvictedModel;
    // Held model names, as the server lists them, with how many holds each.
    QHash<QString, int> m_held;
};
