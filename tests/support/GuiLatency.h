#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>

// How long events posted to the main thread wait to be served. A thread of
// its own posts one every few milliseconds, stamped when it was posted; the
// main thread, whenever its event loop runs, notes each one's wait. A window
// that keeps up serves every one within a few milliseconds, while anything
// that holds the main thread up shows as a wait as long as the hold.
//
// Waits are judged by the clock: a main thread blocked on a pipe, a lock or
// a slow disk spends no running time, yet the window is frozen all the same.
// Only the time the main thread stood ready while the processors served
// other programs is left out, since a busy machine causes it and not the
// code under test. The main thread's own running time during the worst wait
// is reported too, to tell work done on it from a block.
class GuiLatencyProbe : public QObject
{
public:
    explicit GuiLatencyProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(10));
    ~GuiLatencyProbe() override;
    GuiLatencyProbe(const GuiLatencyProbe &) = delete;
    GuiLatencyProbe &operator=(const GuiLatencyProbe &) = delete;

    // The longest wait of an event served so far, by the clock, less the
    // time the main thread stood ready for a processor meanwhile.
    std::chrono::milliseconds worst() const { return m_worst; }
    // That time, for the worst wait.
    std::chrono::milliseconds worstPreempted() const { return m_worstPreempted; }
    // The most running time the main thread spent while an event waited.
    std::chrono::milliseconds worstBusy() const { return m_worstBusy; }
    int served() const { return m_served; }
    // Every event was served within `bound` by the clock. A test that
    // allows more than the default says why where it asks.
    bool keptUp(std::chrono::milliseconds bound = std::chrono::milliseconds(200)) const
    {
        return m_worst <= bound;
    }
    // "worst wait 12 ms, 3 ms of it running, 140 served (and 40 ms waiting
    // for a processor)"
    QString report() const;

protected:
    bool event(QEvent *event) override;

private:
    std::chrono::milliseconds m_worst{0};
    std::chrono::milliseconds m_worstBusy{0};
    std::chrono::milliseconds m_worstPreempted{0};
    int m_served = 0;
    clockid_t m_mainThreadClock{};
    QString m_mainThreadSchedStat;
    std::atomic<bool> m_stop{false};
    std::thread m_poster;
};
