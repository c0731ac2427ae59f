/*
 * Turns a twin page's nodeClick message into one local path and hands it to the URL opener. open
 * checks the message, candidates lists where the note may be, acceptedPath resolves each place and
 * keeps it only inside the vault, and target falls back to the vault folder. The opener is one
 * process-wide function that setUrlOpener replaces.
 */
#include "VaultOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace {

constexpr qsizetype longestField = 4096;

// A function-local static, made on first use; setUrlOpener assigns to this same object, and an
// empty opener puts the desktop default back.
VaultOpener::UrlOpener &vaultUrlOpener()
{
    static VaultOpener::UrlOpener opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}

// A missing or non-string value reads as empty, which candidates treats as no page or no name.
QString vaultText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

void VaultOpener::setUrlOpener(UrlOpener opener)
{
    vaultUrlOpener() = opener ? std::move(opener) : [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

QString VaultOpener::vaultFolder()
{
    return QDir::homePath() + QStringLiteral("/Documents/Claude");
}

QString VaultOpener::pageName(const QString &nodeID)
{
    // Section index -1 takes the piece after the last separator: "a::b::page" gives "page".
    return nodeID.section(QStringLiteral("::"), -1);
}

QStringList VaultOpener::candidates(const QString &vaultPage, const QString &nodeID)
{
    const QString vault = vaultFolder();
    QStringList paths;
    if (!vaultPage.isEmpty())
        paths << vaultPage << vault + QLatin1Char('/') + vaultPage;
    const QString name = pageName(nodeID);
    if (!name.isEmpty()) {
        paths << vault + QStringLiteral("/wiki-system/pages/") + name + QStringLiteral(".md")
              << vault + QStringLiteral("/wiki/pages/") + name + QStringLiteral(".md");
    }
    return paths;
}

std::optional<QString> VaultOpener::acceptedPath(const QString &candidate)
{
    // canonicalFilePath is empty for a path that does not exist, so a missing vault rejects every
    // candidate, and a missing candidate fails the check below.
    const QString vault = QFileInfo(vaultFolder()).canonicalFilePath();
    // A relative page would otherwise be read against the studio's working folder.
    if (vault.isEmpty() || !QDir::isAbsolutePath(candidate))
        return std::nullopt;
    const QFileInfo resolved(QFileInfo(candidate).canonicalFilePath());
    const QString path = resolved.filePath();
    // Comparing against the vault plus "/" keeps a sibling such as "Claude2" from passing as
    // inside the vault.
    if (path.isEmpty() || !(path == vault || path.startsWith(vault + QLatin1Char('/'))))
        return std::nullopt;
    if (resolved.isDir())
        return path;
    if (resolved.isFile() && resolved.suffix().compare(QLatin1String("md"), Qt::CaseInsensitive) == 0)
        return path;
    return std::nullopt;
}

QString VaultOpener::target(const QString &vaultPage, const QString &nodeID)
{
    for (const QString &candidate : candidates(vaultPage, nodeID)) {
        if (const std::optional<QString> path = acceptedPath(candidate))
            return *path;
    }
    return vaultFolder();
}

bool VaultOpener::open(const QJsonValue &body)
{
    if (!body.isObject())
        return false;
    const QJsonObject message = body.toObject();
    // Whole JSON values are compared, so a "type" that is not a string never matches.
    if (message.value(QLatin1String("type")) != QJsonValue(QStringLiteral("nodeClick")))
        return false;
    const QString vaultPage = vaultText(message, QStringLiteral("vaultPage"));
    const QString nodeID = vaultText(message, QStringLiteral("id"));
    // No path is that long: a page sending one is not naming a note.
    if (vaultPage.size() > longestField || nodeID.size() > longestField)
        return false;
    const QString path = target(vaultPage, nodeID);
    vaultUrlOpener()(QUrl::fromLocalFile(path));
    return true;
}
