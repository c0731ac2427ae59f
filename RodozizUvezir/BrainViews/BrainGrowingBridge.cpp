/*
 * Counts the text pages under the registered source folders, and their line feeds, on a worker
 * thread, then hands the totals to the page as one script call. pageLoaded, pageLost and setActive
 * drive startCounting and stopCounting. Each run gets its own shared stop flag, and a run may emit
 * only if its flag is still clear when it finishes. The walk is breadth-first, sorted within each
 * folder, and bounded by the Budget's pages, entries and bytes.
 */
#include "BrainGrowingBridge.h"

#include "BrainViews/BrainPageLocator.h"
#include "Knowledge/SourceRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <sys/stat.h>

namespace {

// The suffix after the last dot, lower-cased, decides: "Notes.MD" matches, but "README" (no dot)
// and "notes.md.gz" do not.
bool isKnowledgePage(const QString &name)
{
    static const QStringList types{"md", "txt", "markdown", "org", "rst", "mdx"};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && types.contains(name.mid(dot + 1).toLower());
}

// On failure the mode is zeroed, so S_ISDIR and S_ISREG both read false for a missing path. lstat
// is used when a link must not be followed.
struct stat knowledgeStat(const QString &path, bool followLink)
{
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    const int result = followLink ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status);
    if (result != 0)
        status.st_mode = 0;
    return status;
}

// Only a regular file is read: a FIFO or a device would block the walk. At
// most `budget` bytes are looked at, and what was looked at is taken from it.
qint64 lineFeedsIn(const QString &path, qint64 &budget)
{
    if (!S_ISREG(knowledgeStat(path, true).st_mode))
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A negative budget is clamped to zero. The clamped size is charged before reading. For
    // example, with a budget of 100 and a 250-byte file, 100 bytes are scanned and the budget
    // becomes 0.
    const qint64 size = std::min(file.size(), std::max<qint64>(budget, 0));
    budget -= size;
    if (size <= 0)
        return 0;
    if (const uchar *mapped = file.map(0, size)) {
        const qint64 count = std::count(mapped, mapped + size, uchar('\n'));
        file.unmap(const_cast<uchar *>(mapped));
        return count;
    }
    const QByteArray bytes = file.read(size);
    return std::count(bytes.cbegin(), bytes.cend(), '\n');
}

} // namespace

BrainGrowingBridge::BrainGrowingBridge(QObject *parent)
    : QObject(parent)
    , m_pageUrl(BrainPageLocator::url(QStringLiteral("brain-growing")))
{
}

BrainGrowingBridge::~BrainGrowingBridge()
{
    stopCounting();
}

BrainGrowingBridge::Counts BrainGrowingBridge::countKnowledge(const QStringList &roots)
{
    return countKnowledge(roots, Budget{});
}

BrainGrowingBridge::Counts BrainGrowingBridge::countKnowledge(const QStringList &roots, const Budget &budget,
                                                              const StopFlag &stop)
{
    Counts counts;
    qint64 entries = budget.entries;
    qint64 bytes = budget.bytes;
    // Checked before each folder: true once the flag is set or either the entry or the byte budget
    // is spent.
    const auto stopped = [&] { return (stop && stop->load()) || entries <= 0 || bytes <= 0; };
    for (const QString &root : roots) {
        if (!S_ISDIR(knowledgeStat(root, true).st_mode))
            continue;
        QStringList folders{root};
        while (!folders.isEmpty()) {
            if (stopped())
                return counts;
            const QString folder = folders.takeFirst();
            QDirIterator names(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            // Names in order, however many the folder holds up to the budget.
            QStringList sorted;
            // Entries are charged as they are listed, before sorting. A folder with more entries
            // than remain is therefore only partly seen, and the sort covers only those listed.
            while (names.hasNext() && entries > 0) {
                names.next();
                --entries;
                sorted << names.fileName();
            }
            sorted.sort();
            for (const QString &name : std::as_const(sorted)) {
                if (stop && stop->load())
                    return counts;
                // Listing hidden names still costs entries, even though they are skipped here.
                if (name.startsWith(QLatin1Char('.')))
                    continue;
                const QString path = folder + QLatin1Char('/') + name;
                // lstat here means a link to a folder is not walked into. A linked file named like
                // a page is still counted and read through stat in lineFeedsIn.
                const bool isFolder = S_ISDIR(knowledgeStat(path, false).st_mode);
                if (isFolder)
                    folders.append(path);
                // A folder named like a page (such as "notes.md") is both queued for the walk and
                // counted as a page, but adds no lines.
                if (!isKnowledgePage(name))
                    continue;
                ++counts.pages;
                if (!isFolder)
                    counts.lines += lineFeedsIn(path, bytes);
                // Reaching the page budget or spending the last byte ends the whole count, not
                // just this folder.
                if (counts.pages >= budget.pages || bytes <= 0)
                    return counts;
            }
        }
    }
    return counts;
}

QString BrainGrowingBridge::statsCall(const Counts &counts)
{
    return QStringLiteral("window.DAZEROR_setBrainStats && window.DAZEROR_setBrainStats({pages:%1,lines:%2});")
        .arg(counts.pages)
        .arg(counts.lines);
}

void BrainGrowingBridge::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Reopening restarts a count only when a loaded page still waits for its numbers.
    if (m_active && m_pageWaiting)
        startCounting();
    else if (!m_active)
        stopCounting();
    emit activeChanged();
}

void BrainGrowingBridge::stopCounting()
{
    if (m_stop)
        m_stop->store(true);
    m_stop.reset();
}

void BrainGrowingBridge::pageLost()
{
    m_pageWaiting = false;
    stopCounting();
}

void BrainGrowingBridge::pageLoaded()
{
    m_pageWaiting = true;
    startCounting();
}

void BrainGrowingBridge::startCounting()
{
    // Any earlier run is cancelled first, so at most one result can reach the page.
    stopCounting();
    const QStringList roots = SourceRegistry::shared().roots();
    if (roots.isEmpty() || !m_active) {
        // With no roots there is nothing to wait for. When the overlay is only inactive, the page
        // keeps waiting so that setActive(true) counts later.
        m_pageWaiting = m_pageWaiting && !roots.isEmpty();
        return;
    }
    const StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    auto *watcher = new QFutureWatcher<Counts>(this);
    // The handler checks its own captured flag, not m_stop, so it still knows this run was
    // cancelled after a newer run has replaced m_stop.
    connect(watcher, &QFutureWatcher<Counts>::finished, this, [this, watcher, stop] {
        watcher->deleteLater();
        // A count cut short by a close or a new load is not shown.
        if (stop->load())
            return;
        m_stop.reset();
        m_pageWaiting = false;
        const Counts counts = watcher->result();
        if (counts.pages >= 1)
            emit script(statsCall(counts));
    });
    // The worker holds copies of the roots and the flag and never this object. Cancelling only
    // sets the flag.
    watcher->setFuture(QtConcurrent::run([roots, stop] { return countKnowledge(roots, Budget{}, stop); }));
}
