/*
 * Parses the avg10 figures of the memory pressure file into a Sample, maps that to a level, and
 * polls the file on a timer. Each reading compares the new level with the last one and emits
 * pressureRaised only on a rise. A level that holds across samples is reported once, and a fall is
 * recorded silently so that the next rise is reported again.
 */
#include "MemoryPressureSource.h"

#include <QFile>
#include <QList>

#include <cmath>

namespace Psi {

namespace {

// "some avg10=1.50 avg60=0.20 avg300=0.00 total=12345" → 1.50
std::optional<double> avg10(const QByteArray &line, const QByteArray &kind)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    // The first word names the line, so a "full" line is never read as "some".
    if (fields.isEmpty() || fields.first() != kind)
        return std::nullopt;
    for (const QByteArray &field : fields) {
        if (!field.startsWith("avg10="))
            continue;
        bool ok = false;
        // mid(6) skips "avg10="; a NaN, infinite or negative value refuses the whole line.
        const double value = field.mid(6).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<Sample> parse(const QByteArray &text)
{
    std::optional<double> some;
    std::optional<double> full;
    for (const QByteArray &line : text.split('\n')) {
        if (!some)
            some = avg10(line, "some");
        if (!full)
            full = avg10(line, "full");
    }
    if (!some)
        return std::nullopt;
    // A missing "full" line counts as 0, so on such a kernel the level can reach warning but never
    // critical.
    return Sample{*some, full.value_or(0)};
}

MemoryPressureSource::Level level(const Sample &sample)
{
    // Critical is checked first, so a sample at or above both thresholds is critical; both bounds
    // are inclusive, so avg10=10.00 is enough.
    if (sample.fullAvg10 >= criticalFullAvg10)
        return MemoryPressureSource::Level::critical;
    if (sample.someAvg10 >= warningSomeAvg10)
        return MemoryPressureSource::Level::warning;
    return MemoryPressureSource::Level::normal;
}

} // namespace Psi

PsiMemoryPressureSource::PsiMemoryPressureSource(QString path, std::chrono::milliseconds interval, QObject *parent)
    : MemoryPressureSource(parent), m_path(std::move(path))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &PsiMemoryPressureSource::sampleNow);
}

void PsiMemoryPressureSource::start()
{
    // Starting resets the baseline, so a level that is already high is raised again on the first
    // sample.
    m_level = Level::normal;
    m_timer.start();
}

void PsiMemoryPressureSource::stop()
{
    m_timer.stop();
}

void PsiMemoryPressureSource::sampleNow()
{
    QFile file(m_path);
    // An unreadable file or text that cannot be parsed leaves m_level as it was, so neither a rise
    // nor a fall is recorded.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<Psi::Sample> sample = Psi::parse(file.read(64 * 1024));
    if (!sample)
        return;
    const Level now = Psi::level(*sample);
    // Example: normal to critical raises critical; critical to warning raises nothing but lowers
    // the baseline; warning to critical then raises again.
    const bool rose = now > m_level;
    m_level = now;
    if (rose)
        emit pressureRaised(now);
}
