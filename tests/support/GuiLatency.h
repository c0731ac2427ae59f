#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>

// How long events posted to the main thread wait to be served. A thread of
// its own posts one every few milliseconds, stamped when it was posted; the
// main thread, whenever its event loop runs, notes each one's wait. A window
// that keeps up serves every one within a few milliseconds, while anything
// that blocks the main thread shows as a wait as long as the block.
class GuiLatencyProbe : public QObject
{
public:
    explicit GuiLatencyProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(10));
    ~GuiLatencyProbe() override;
    GuiLatencyProbe(const GuiLatencyProbe &) = delete;
    GuiLatencyProbe &operator=(const GuiLatencyProbe &) = delete;

    // The longest wait of an event served so far.
    std::chrono::milliseconds worst() const { return m_worst; }
    int served() const { return m_served; }

protected:
    bool event(QEvent *event) override;

private:
    std::chrono::milliseconds m_worst{0};
    int m_served = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_poster;
};
