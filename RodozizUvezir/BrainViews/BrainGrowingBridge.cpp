#include "BrainGrowingBridge.h"

#include "BrainViews/BrainPageLocator.h"
#include "Knowledge/SourceRegistry.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr int knowledgePageLimit = 4000;

bool isKnowledgePage(const QString &name)
{
    static const QStringList types{"md", "txt", "markdown", "org", "rst", "mdx"};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && types.contains(name.mid(dot + 1).toLower());
}

struct stat knowledgeStat(const QString &path, bool followLink)
{
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    const int result = followLink ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status);
    if (result != 0)
        status.st_mode = 0;
    return status;
}

// Only a regular file is read: a FIFO or a device would block the walk.
qint64 lineFeedsIn(const QString &path)
{
    if (!S_ISREG(knowledgeStat(path, true).st_mode))
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    if (size == 0)
        return 0;
    if (const uchar *mapped = file.map(0, size)) {
        const qint64 count = std::count(mapped, mapped + size, uchar('\n'));
        file.unmap(const_cast<uchar *>(mapped));
        return count;
    }
    const QByteArray bytes = file.readAll();
    return std::count(bytes.cbegin(), bytes.cend(), '\n');
}

} // namespace

BrainGrowingBridge::BrainGrowingBridge(QObject *parent)
    : QObject(parent)
    , m_pageUrl(BrainPageLocator::url(QStringLiteral("brain-growing")))
{
}

BrainGrowingBridge::Counts BrainGrowingBridge::countKnowledge(const QStringList &roots)
{
    Counts counts;
    for (const QString &root : roots) {
        if (!S_ISDIR(knowledgeStat(root, true).st_mode))
            continue;
        QStringList folders{root};
        while (!folders.isEmpty()) {
            const QString folder = folders.takeFirst();
            const QStringList names =
                QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &name : names) {
                if (name.startsWith(QLatin1Char('.')))
                    continue;
                const QString path = folder + QLatin1Char('/') + name;
                const bool isFolder = S_ISDIR(knowledgeStat(path, false).st_mode);
                if (isFolder)
                    folders.append(path);
                if (!isKnowledgePage(name))
                    continue;
                ++counts.pages;
                if (!isFolder)
                    counts.lines += lineFeedsIn(path);
                if (counts.pages >= knowledgePageLimit)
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

void BrainGrowingBridge::pageLoaded()
{
    const QStringList roots = SourceRegistry::shared().roots();
    if (roots.isEmpty())
        return;
    auto *watcher = new QFutureWatcher<Counts>(this);
    connect(watcher, &QFutureWatcher<Counts>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Counts counts = watcher->result();
        if (counts.pages >= 1)
            emit script(statsCall(counts));
    });
    watcher->setFuture(QtConcurrent::run(&BrainGrowingBridge::countKnowledge, roots));
}
