/*
 * Keeps palette miniatures as PNG files, named by the SHA-256 of the whole page they were drawn
 * from. imageFor looks the name up on disk. keep writes the picture on a worker thread, then
 * counts it and emits saved on the object's own thread.
 */
#include "ComponentMiniatureCache.h"

#include "DesignCanvas/ComponentThumbnailPage.h"
#include "Platform/FileModes.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

bool saveMiniaturePicture(const QString &path, const QImage &image)
{
    QSaveFile file(path);
    // QSaveFile makes the picture appear under its name only after commit, so imageFor never finds
    // a half-written file.
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

} // namespace

ComponentMiniatureCache &ComponentMiniatureCache::shared()
{
    static ComponentMiniatureCache cache;
    return cache;
}

void ComponentMiniatureCache::setFolder(const QString &folder)
{
    m_folder = folder;
}

const QString &ComponentMiniatureCache::tokenSheet() const
{
    // Only a null sheet loads the bundled one; a sheet set to "" stays empty. Setting a null
    // QString restores the default on the next read.
    if (m_tokenSheet.isNull())
        m_tokenSheet = ComponentThumbnailPage::bundledTokensCSS();
    return m_tokenSheet;
}

void ComponentMiniatureCache::setTokenSheet(const QString &sheet)
{
    m_tokenSheet = sheet;
}

QString ComponentMiniatureCache::pageFor(const QString &html) const
{
    return ComponentThumbnailPage::page(html, tokenSheet());
}

QString ComponentMiniatureCache::fileFor(const QString &html) const
{
    const QByteArray name = QCryptographicHash::hash(pageFor(html).toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
}

QUrl ComponentMiniatureCache::imageFor(const QString &html) const
{
    if (!enabled() || html.isEmpty())
        return {};
    const QString path = fileFor(html);
    return QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl();
}

void ComponentMiniatureCache::keep(const QString &html, const QImage &image)
{
    if (!enabled() || html.isEmpty() || image.isNull())
        return;
    // The folder and path are copied now, so a later setFolder or setTokenSheet does not redirect
    // a save that is already under way.
    const QString folder = m_folder;
    const QString path = fileFor(html);
    QtConcurrent::run([folder, path, image] { return FileModes::ensurePrivateDir(folder) && saveMiniaturePicture(path, image); })
        .then(this, [this, html, path](bool saved) {
            if (!saved)
                return;
            ++m_kept;
            emit this->saved(html, QUrl::fromLocalFile(path));
        });
}
