#include "LocalKnowledgePages.h"

#include "Core/AppPaths.h"
#include "Platform/Json.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace LocalKnowledgePages {

namespace {

// A JSON string is a valid YAML double-quoted scalar, so a name holding a
// quote or a line break cannot end the value or add keys to the header.
QString quoted(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString pagePath(const Locations &locations, const QString &slug)
{
    return locations.pagesDir + QLatin1Char('/') + slug + QStringLiteral(".md");
}

} // namespace

Locations Locations::standard()
{
    const QString stateDir = AppPaths::appSupport() + QStringLiteral("/local-knowledge");
    return {AppPaths::appKnowledgeDir() + QStringLiteral("/local-knowledge"), stateDir,
            stateDir + QStringLiteral("/index.jsonl")};
}

QString pageText(const LocalKnowledgeDistiller::FolderResult &result, const QDate &scanned)
{
    const QString summary = result.summary.isEmpty() ? QStringLiteral("(metadata only)") : result.summary;
    const QString count = QString::number(result.fileCount);
    return QStringList{
        QStringLiteral("---"),
        QStringLiteral("type: local-knowledge"),
        QStringLiteral("source_path: ") + quoted(result.rel),
        QStringLiteral("file_count: ") + count,
        QStringLiteral("scanned: ") + scanned.toString(Qt::ISODate),
        QStringLiteral("---"),
        QString(),
        QStringLiteral("# ") + result.rel,
        QString(),
        summary,
        QString(),
        QStringLiteral("Files: ") + count + QStringLiteral(" · ") + result.extSummary,
    }.join(QLatin1Char('\n'));
}

void persist(const QList<LocalKnowledgeDistiller::FolderResult> &results, const Locations &locations,
             const QDate &scanned)
{
    QDir().mkpath(locations.pagesDir);
    QDir().mkpath(locations.stateDir);
    for (const LocalKnowledgeDistiller::FolderResult &result : results) {
        const QString page = pagePath(locations, result.slug);
        Json::writeBytesAtomically(page, pageText(result, scanned).toUtf8());
        const QJsonObject line{{QStringLiteral("path"), result.rel},
                               {QStringLiteral("files"), result.fileCount},
                               {QStringLiteral("summarized"), result.summarized},
                               {QStringLiteral("page"), page}};
        Json::appendLine(locations.indexPath, line);
    }
}

IndexCount countIndex(const QString &indexPath)
{
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    IndexCount count;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        ++count.listed;
        if (QJsonDocument::fromJson(line).object().value(QStringLiteral("summarized")).toBool())
            ++count.summarized;
    }
    return count;
}

} // namespace LocalKnowledgePages
