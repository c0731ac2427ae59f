#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariantMap>

// A file a skill produced for a reply.
struct SkillArtifact
{
    QUuid id = QUuid::createUuid();
    QString skillName;
    QString filePath;
    QString displayName;
    QDateTime producedAt;

    // The lower-cased extension of the path's last component; empty when the
    // path has no file name, the name has no dot, or ends in one.
    QString fileExtension() const;
    // The symbol name of the file's chip, chosen by the extension.
    QString iconName() const;

    QVariantMap toVariantMap() const;
    friend bool operator==(const SkillArtifact &, const SkillArtifact &) = default;
};
size_t qHash(const SkillArtifact &artifact, size_t seed = 0) noexcept;
