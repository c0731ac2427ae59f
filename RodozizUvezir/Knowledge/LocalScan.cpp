#include "LocalScan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>

namespace LocalScan {

namespace {

struct Limits
{
    int maxDepth;
    int maxChildren;
    int maxNodes;
};

const QSet<QString> &skip()
{
    static const QSet<QString> names{
        QStringLiteral("node_modules"), QStringLiteral(".git"),   QStringLiteral(".build"),
        QStringLiteral("venv"),         QStringLiteral(".venv"),  QStringLiteral("__pycache__"),
        QStringLiteral(".cache"),       QStringLiteral("DerivedData"), QStringLiteral("Pods"),
        QStringLiteral("Library"),      QStringLiteral(".Trash"), QStringLiteral("dist"),
        QStringLiteral("build"),        QStringLiteral(".next"),  QStringLiteral(".idea"),
    };
    return names;
}

const QHash<QString, QString> &extCat()
{
    static const QHash<QString, QString> table = [] {
        const QList<QPair<QString, QStringList>> lists{
            {QStringLiteral("code"),
             {"py", "js", "ts", "tsx", "jsx", "swift", "sh", "html", "css", "c", "cpp", "h", "go", "rs", "rb", "java",
              "kt", "m", "wgsl", "cu"}},
            {QStringLiteral("data"),
             {"json", "jsonl", "csv", "tsv", "db", "sqlite", "yaml", "yml", "toml", "xml", "parquet"}},
            {QStringLiteral("media"),
             {"png", "jpg", "jpeg", "gif", "webp", "svg", "mp4", "mov", "webm", "mp3", "wav", "m4a", "heic"}},
            {QStringLiteral("doc"), {"md", "txt", "pdf", "docx", "pptx", "xlsx"}},
            {QStringLiteral("model"), {"gguf", "safetensors", "bin", "pt", "ckpt", "onnx"}},
        };
        QHash<QString, QString> map;
        for (const auto &[cat, extensions] : lists) {
            for (const QString &extension : extensions)
                map.insert(extension, cat);
        }
        return map;
    }();
    return table;
}

// Without following links: a link is neither folder nor regular file here.
enum class Kind { folder, regularFile, other };

Kind kindOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::other;
    if (S_ISDIR(status.st_mode))
        return Kind::folder;
    return S_ISREG(status.st_mode) ? Kind::regularFile : Kind::other;
}

struct Children
{
    QFileInfoList dirs;
    QFileInfoList files;
};

// Hidden entries (a leading ".") are not listed; the listing order stays
// among names equal but for case.
Children childrenOf(const QString &folder)
{
    Children children;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (isSkipped(entry.fileName()))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            children.dirs.append(entry);
        else
            children.files.append(entry);
    }
    const auto byFoldedName = [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileName().toLower() < b.fileName().toLower();
    };
    std::stable_sort(children.dirs.begin(), children.dirs.end(), byFoldedName);
    std::stable_sort(children.files.begin(), children.files.end(), byFoldedName);
    return children;
}

QVariantMap folderNode(const QString &name, const QVariantList &children)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("type"), QStringLiteral("dir")},
            {QStringLiteral("cat"), QStringLiteral("dir")},
            {QStringLiteral("children"), children}};
}

QVariantMap fileNode(const QString &name)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("type"), QStringLiteral("file")},
            {QStringLiteral("cat"), category(name)}};
}

QVariantMap overflowNode(qsizetype count)
{
    return {{QStringLiteral("name"), QStringLiteral("+%1 more").arg(count)},
            {QStringLiteral("type"), QStringLiteral("more")},
            {QStringLiteral("cat"), QStringLiteral("more")}};
}

QString nameOf(const QString &path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? QDir::cleanPath(path) : name;
}

// `counter` belongs to this one walk; it counts folder and file nodes made.
QVariantMap walk(const QString &folder, int depth, int &counter, const Limits &limits)
{
    ++counter;
    QVariantList children;
    if (depth >= limits.maxDepth || counter >= limits.maxNodes)
        return folderNode(nameOf(folder), children);
    const Children listed = childrenOf(folder);
    const QFileInfoList joined = listed.dirs + listed.files;
    const QFileInfoList candidates = joined.first(std::clamp<qsizetype>(limits.maxChildren, 0, joined.size()));
    for (const QFileInfo &entry : candidates) {
        if (counter >= limits.maxNodes)
            break;
        if (kindOf(entry.filePath()) == Kind::folder) {
            children.append(walk(entry.filePath(), depth + 1, counter, limits));
        } else {
            ++counter;
            children.append(fileNode(entry.fileName()));
        }
    }
    if (joined.size() > candidates.size())
        children.append(overflowNode(joined.size() - candidates.size()));
    return folderNode(nameOf(folder), children);
}

// One folder's regular files, depth first in listing order, until `maxPer`
// are found. Skipped names and links are neither recorded nor entered; the
// pending listings are kept on a stack, so depth costs no call frames.
QVariantList sample(const QString &folder, int maxPer)
{
    QVariantList nodes;
    QList<QPair<QFileInfoList, qsizetype>> pending{
        {QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name), 0}};
    while (!pending.isEmpty() && nodes.size() < maxPer) {
        auto &[entries, next] = pending.last();
        if (next >= entries.size()) {
            pending.removeLast();
            continue;
        }
        const QFileInfo entry = entries.at(next++);
        if (isSkipped(entry.fileName()))
            continue;
        switch (kindOf(entry.filePath())) {
        case Kind::regularFile:
            nodes.append(QVariantMap{{QStringLiteral("name"), entry.fileName()},
                                     {QStringLiteral("cat"), category(entry.fileName())}});
            break;
        case Kind::folder:
            pending.append({QDir(entry.filePath())
                                .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                            0});
            break;
        case Kind::other:
            break;
        }
    }
    return nodes;
}

} // namespace

QString defaultRoot()
{
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents.constFirst();
}

QString category(const QString &fileName)
{
    return extCat().value(QFileInfo(fileName).suffix().toLower(), QStringLiteral("other"));
}

bool isSkipped(const QString &name)
{
    return skip().contains(name);
}

QVariantMap tree(const QString &folder, int maxDepth, int maxChildren, int maxNodes)
{
    int counter = 0;
    return walk(folder, 0, counter, {maxDepth, maxChildren, maxNodes});
}

QVariantMap tree(const QStringList &roots, int maxDepth, int maxChildren, int maxNodes)
{
    if (roots.isEmpty())
        return tree(defaultRoot(), maxDepth, maxChildren, maxNodes);
    if (roots.size() == 1)
        return tree(roots.constFirst(), maxDepth, maxChildren, maxNodes);
    const int budget = std::max(maxNodes / int(roots.size()), 40);
    QVariantList children;
    for (const QString &root : roots)
        children.append(tree(root, maxDepth - 1, maxChildren, budget));
    return folderNode(QStringLiteral("Your Sources"), children);
}

QVariantList clusters(const QString &folder, int maxClusters, int maxPer)
{
    QVariantList result;
    if (maxClusters <= 0 || maxPer <= 0)
        return result;
    const QFileInfoList dirs = childrenOf(folder).dirs;
    for (const QFileInfo &dir : dirs.first(std::min<qsizetype>(maxClusters, dirs.size()))) {
        const QVariantList nodes = sample(dir.filePath(), maxPer);
        if (!nodes.isEmpty())
            result.append(QVariantMap{{QStringLiteral("name"), dir.fileName()}, {QStringLiteral("nodes"), nodes}});
    }
    return result;
}

} // namespace LocalScan
