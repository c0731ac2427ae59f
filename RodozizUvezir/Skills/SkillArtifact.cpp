/*
 * Derives a produced file's display facts from its path: the extension of the last path component,
 * a chip symbol chosen by that extension, and the map handed to the views. qHash covers the same
 * five fields as the defaulted equality, so equal artifacts hash alike.
 */
#include "SkillArtifact.h"

#include <QHash>

namespace {

QString lastPathComponent(const QString &path)
{
    // Trailing slashes go first, so "out/deck/" yields "deck"; a bare "/" is kept and yields an
    // empty name.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

QString SkillArtifact::fileExtension() const
{
    const QString name = lastPathComponent(filePath);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot as in ".env", no dot, or a final dot as in "notes." gives no extension;
    // "Deck.PPTX" gives "pptx".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

QString SkillArtifact::iconName() const
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("pptx"), QStringLiteral("rectangle.on.rectangle")},
        {QStringLiteral("ppt"), QStringLiteral("rectangle.on.rectangle")},
        {QStringLiteral("docx"), QStringLiteral("doc.text")},
        {QStringLiteral("doc"), QStringLiteral("doc.text")},
        {QStringLiteral("xlsx"), QStringLiteral("tablecells")},
        {QStringLiteral("xls"), QStringLiteral("tablecells")},
        {QStringLiteral("csv"), QStringLiteral("tablecells")},
        {QStringLiteral("pdf"), QStringLiteral("doc.richtext")},
        {QStringLiteral("png"), QStringLiteral("photo")},
        {QStringLiteral("jpg"), QStringLiteral("photo")},
        {QStringLiteral("jpeg"), QStringLiteral("photo")},
        {QStringLiteral("svg"), QStringLiteral("photo")},
        {QStringLiteral("mp4"), QStringLiteral("play.rectangle")},
        {QStringLiteral("mov"), QStringLiteral("play.rectangle")},
    };
    // An unlisted or empty extension falls back to the plain "doc" symbol.
    return icons.value(fileExtension(), QStringLiteral("doc"));
}

QVariantMap SkillArtifact::toVariantMap() const
{
    // Extension and icon are worked out here from filePath, so the map always agrees with the
    // path; the id goes without braces.
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("skillName"), skillName},
            {QStringLiteral("filePath"), filePath},
            {QStringLiteral("displayName"), displayName},
            {QStringLiteral("producedAt"), producedAt},
            {QStringLiteral("fileExtension"), fileExtension()},
            {QStringLiteral("iconName"), iconName()}};
}

size_t qHash(const SkillArtifact &artifact, size_t seed) noexcept
{
    return qHashMulti(seed, artifact.id, artifact.skillName, artifact.filePath, artifact.displayName,
                      artifact.producedAt);
}
