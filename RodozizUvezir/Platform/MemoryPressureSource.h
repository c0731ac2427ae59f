#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

// The operating system's word that memory is getting short. A source raises
// `warning` or `critical` once when the level rises to it, and not again
// while it stays there.
class MemoryPressureSource : public QObject
{
    Q_OBJECT
public:
    enum class Level { normal, warning, critical };
    Q_ENUM(Level)

    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void pressureRaised(MemoryPressureSource::Level level);
};

// Linux pressure-stall information for memory: the share of recent time in
// which tasks waited for memory, read from /proc/pressure/memory.
namespace Psi {

struct Sample
{
    double someAvg10 = 0; // % of the last 10 s in which at least one task stalled
    double fullAvg10 = 0; // % of the last 10 s in which every runnable task stalled
};

// At least one task stalled a tenth of the time: reclaim is slowing work down.
inline constexpr double warningSomeAvg10 = 10.0;
// Everything stalled a tenth of the time: the machine is close to thrashing.
inline constexpr double criticalFullAvg10 = 10.0;

// Nothing unless the "some" line carries avg10 (kernels without "full" for
// memory leave it at 0).
std::optional<Sample> parse(const QByteArray &text);
MemoryPressureSource::Level level(const Sample &sample);

} // namespace Psi

// Samples the pressure file on a timer. A kernel without the file raises
// nothing; sampling goes on in case it appears.
class PsiMemoryPressureSource : public MemoryPressureSource
{
    Q_OBJECT
public:
    static inline const QString defaultPath = QStringLiteral("/proc/pressure/memory");
    static constexpr std::chrono::milliseconds defaultInterval{1000};

    explicit PsiMemoryPressureSource(QString path = defaultPath,
                                     std::chrono::milliseconds interval = defaultInterval,
                                     QObject *parent = nullptr);

    void start() override;
    void stop() override;
    bool isRunning() const { return m_timer.isActive(); }
    // One reading of the file, as the timer takes it.
    void sampleNow();

private:

    QString m_path;
    QTimer m_timer;
    Level m_level = Level::normal;
};
