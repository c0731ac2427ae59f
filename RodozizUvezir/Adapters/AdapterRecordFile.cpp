/*
 * Keeps one JSON array file in the app-support folder. read records in m_unusable whether the file
 * exists but cannot be used, and save checks that flag (or markUnusable's) to move such a file
 * aside once before writing over it. The clock only stamps the moved-aside name.
 */
#include "AdapterRecordFile.h"

#include "Core/AppPaths.h"
#include "Platform/Diagnostics.h"
#include "Platform/Json.h"
#include "Platform/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

AdapterRecordFile::AdapterRecordFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

QString AdapterRecordFile::path() const
{
    return QDir(AppPaths::appSupport()).filePath(m_fileName);
}

std::optional<QJsonArray> AdapterRecordFile::read()
{
    const QFileInfo info(path());
    // Neither a file nor a link here: nothing to keep, so the flag stays clear and a save writes
    // fresh.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    // Set before the checks, so a folder, a dangling link, a file over 16 MiB or one that will not
    // open all count as unusable.
    m_unusable = true;
    if (!info.isFile() || info.size() > largestReadBytes)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QJsonArray> array = Json::parseArray(file.readAll());
    // Cleared only once the bytes parse as an array.
    m_unusable = !array.has_value();
    return array;
}

bool AdapterRecordFile::save(const QJsonArray &array, QString *error)
{
    // If the old file cannot be moved aside, nothing is written over it.
    if (m_unusable && !setAside(error))
        return false;
    return Json::writeFileAtomically(path(), array, error);
}

bool AdapterRecordFile::setAside(QString *error)
{
    const QString original = path();
    const QFileInfo info(original);
    if (info.exists() || info.isSymLink()) {
        const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
        const std::optional<QString> aside = UnreadableFile::keepAside(original, error, now, QStringLiteral("corrupt"));
        if (!aside)
            return false;
        Diagnostics::log(QStringLiteral("Adapters"),
                         QStringLiteral("%1 could not be read; kept it as %2").arg(m_fileName, *aside));
    }
    // Also cleared when the file vanished meanwhile, so later saves write straight through.
    m_unusable = false;
    return true;
}
