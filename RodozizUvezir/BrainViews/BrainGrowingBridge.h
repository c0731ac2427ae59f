#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// Feeds the growing-brain page: after each finished load, the text pages of
// the connected folders and their lines, counted off the main thread and
// sent only when there is at least one page.
class BrainGrowingBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)

public:
    struct Counts
    {
        int pages = 0;
        qint64 lines = 0;
        bool operator==(const Counts &) const = default;
    };

    explicit BrainGrowingBridge(QObject *parent = nullptr);

    QUrl pageUrl() const { return m_pageUrl; }

    // Files and folders named *.md, .txt, .markdown, .org, .rst or .mdx (any
    // case) below the roots, in root order, hidden items skipped and no link
    // followed into a folder; the line feeds of the regular files among
    // them. Stops at 4000 pages. Safe on any thread; never blocks on a FIFO.
    static Counts countKnowledge(const QStringList &roots);
    static QString statsCall(const Counts &counts);

    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void pageLost() {}

signals:
    void script(const QString &source);

private:
    QUrl m_pageUrl;
};
