#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Small, bounded pictures of the connected folders for the brain pages: a
// nested tree and a list of clusters, every file tagged with a category by
// its extension. Only listings and attributes are read, nothing is written.
// Pure and safe on any thread; hidden entries, the skipped names and the
// insides of symbolic links are never listed or entered.
namespace LocalScan {

// The user's Documents folder, else the home folder.
QString defaultRoot();

// "code", "data", "media", "doc", "model" or "other" for a file name.
QString category(const QString &fileName);
// A name scans never list or enter ("node_modules", ".git", "build", …).
bool isSkipped(const QString &name);

// Folder nodes {"name", "type": "dir", "cat": "dir", "children"}, file nodes
// {"name", "type": "file", "cat"} and overflow nodes {"name": "+N more",
// "type": "more", "cat": "more"}. Several roots sit under "Your Sources".
QVariantMap tree(const QStringList &roots, int maxDepth, int maxChildren, int maxNodes);
QVariantMap tree(const QString &folder, int maxDepth, int maxChildren, int maxNodes);

// One cluster {"name", "nodes": [{"name", "cat"}, …]} per top folder, with
// at most `maxPer` of its regular files.
QVariantList clusters(const QString &folder, int maxClusters, int maxPer);

} // namespace LocalScan
