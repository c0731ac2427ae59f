#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <memory>

// Feeds the growing-brain page: after each finished load, the text pages of
// the connected folders and their lines, counted off the main thread and
// sent only when there is at least one page. A count ends when its overlay
// closes, and after a bounded amount of work however large the folders are.
class BrainGrowingBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)
    // The overlay is open; closing it ends a count under way.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    struct Counts
    {
        int pages = 0;
        qint64 lines = 0;
        bool operator==(const Counts &) const = default;
    };

    // How much one count may do: pages counted, folder entries looked at,
    // and bytes read for lines.
    struct Budget
    {
        int pages = 4000;
        qint64 entries = 200'000;
        qint64 bytes = 512LL * 1024 * 1024;
    };
    using StopFlag = std::shared_ptr<std::atomic<bool>>;

    explicit BrainGrowingBridge(QObject *parent = nullptr);
    ~BrainGrowingBridge() override;

    QUrl pageUrl() const { return m_pageUrl; }
    bool active() const { return m_active; }
    void setActive(bool active);

    // Files and folders named *.md, .txt, .markdown, .org, .rst or .mdx (any
    // case) below the roots, in root order, hidden items skipped and no link
    // followed into a folder; the line feeds of the regular files among
    // them. Stops when the budget is spent (at 4000 pages by default) or
    // `stop` is set, with what it counted so far. Safe on any thread; never
    // blocks on a FIFO.
    static Counts countKnowledge(const QStringList &roots, const Budget &budget, const StopFlag &stop = {});
    static Counts countKnowledge(const QStringList &roots);
    static QString statsCall(const Counts &counts);

    Q_INVOKABLE void pageLoaded();
    // A new load began: the count of the last one is no longer wanted.
    Q_INVOKABLE void pageLost();

signals:
    void script(const QString &source);
    void activeChanged();

private:
    void stopCounting();
    void startCounting();

    QUrl m_pageUrl;
    bool m_active = true;
    // The page is loaded and still waits for the numbers of its load (one
    // cut short by a close is counted again when the overlay opens again).
    bool m_pageWaiting = false;
    StopFlag m_stop;
};
