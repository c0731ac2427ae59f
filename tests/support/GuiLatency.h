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
// that blocks the main thread shows as a wait as long as the block.
//
// A machine too busy to run the main thread makes waits long too, without
// anything blocking it; so each wait is also measured in the main thread's
// own running time, which only work done on it makes long.
class GuiLatencyProbe : public QObject
{
public:
    explicit GuiLatencyProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(10));
    ~GuiLatencyProbe() override;
    GuiLatencyProbe(const GuiLatencyProbe &) = delete;
    GuiLatencyProbe &operator=(const GuiLatencyProbe &) = delete;

    // The longest wait of an event served so far, by the clock.
    std::chrono::milliseconds worst() const { return m_worst; }
    // The most running time the main thread spent while an event waited.
    std::chrono::milliseconds worstBusy() const { return m_worstBusy; }
    int served() const { return m_served; }
    // Held up by work on it: 200 ms of its own running time, or so long by
    // the clock (2 s) that no busy machine explains it.
    bool keptUp() const
    {
        return m_worstBusy < std::chrono::milliseconds(200) && m_worst < std::chrono::milliseconds(2000);
    }
    // "worst wait 12 ms, 3 ms of it running, 140 served"
    QString report() const;

protected:
    bool event(QEvent *event) override;

private:
    std::chrono::milliseconds m_worst{0};
    std::chrono::milliseconds m_worstBusy{0};
    int m_served = 0;
    clockid_t m_mainThreadClock{};
    std::atomic<bool> m_stop{false};
    std::thread m_poster;
};
