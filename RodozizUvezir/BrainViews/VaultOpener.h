#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Opens the notes page behind a node the twin page posts as clicked. Only
// Markdown pages and folders inside the notes vault ("~/Documents/Claude")
// open, after their links and ".." are resolved; anything else, and a node
// with no page, opens the vault folder itself.
class VaultOpener
{
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    // Where pages open; QDesktopServices::openUrl unless a test says otherwise.
    static void setUrlOpener(UrlOpener opener);

    // "~/Documents/Claude" of the current home.
    static QString vaultFolder();
    // The last "::" piece of a node id (the whole id when it has none).
    static QString pageName(const QString &nodeID);
    // The places tried, in order: the page as a full path, the page under the
    // vault, then the page name under "wiki-system/pages" and "wiki/pages".
    // A missing page skips the first two, so its node is found by its name.
    static QStringList candidates(const QString &vaultPage, const QString &nodeID);
    // The resolved path of `candidate` when it lies inside the vault and is a
    // folder or a ".md" file; nothing otherwise.
    static std::optional<QString> acceptedPath(const QString &candidate);
    // The first accepted candidate, else the vault folder.
    static QString target(const QString &vaultPage, const QString &nodeID);

    // A page's message: only an object whose "type" is exactly "nodeClick"
    // opens something. True when it did.
    static bool open(const QJsonValue &body);
};
