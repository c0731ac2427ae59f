#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A variant seen during a design session, by the hash of its page.
struct VariantRecord
{
    QString lane;
    QString htmlHash;
    bool wasPromoted = false;

    friend bool operator==(const VariantRecord &, const VariantRecord &) = default;
    QJsonObject toJson() const;
    static std::optional<VariantRecord> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// One edit made on the canvas: what kind, on which element, from and to.
struct EditRecord
{
    QString kind;
    QString selector;
    QString before;
    QString after;

    friend bool operator==(const EditRecord &, const EditRecord &) = default;
    QJsonObject toJson() const;
    static std::optional<EditRecord> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// A comment pinned during the session, at its position.
struct CommentRecord
{
    double x = 0;
    double y = 0;
    QString body;

    friend bool operator==(const CommentRecord &, const CommentRecord &) = default;
    QJsonObject toJson() const;
    static std::optional<CommentRecord> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// One stretch of work on one design project, as the training capture logs it.
// Ids are upper-case UUID texts; the hashes SHA-256 in lower-case hex.
struct Session
{
    QString sessionID;
    QString projectID;
    QDateTime startedAt;
    QString brief;
    QStringList designTokensUsed;
    QList<VariantRecord> variants;
    QList<EditRecord> visualEdits;
    QList<CommentRecord> comments;
    // The highest issue count the reviewer reported.
    qint64 criticIssuesRaised = 0;
    QString finalHTMLHash;
    bool accepted = false;
    qint64 elapsedSeconds = 0;
    QString userHash;

    friend bool operator==(const Session &, const Session &) = default;

    // The thirteen keys, the date in whole seconds.
    QJsonObject toJson() const;
    // One compact line with its line feed, keys sorted at every level.
    QByteArray toJsonLine() const;
    // All thirteen keys required; other keys are ignored.
    static std::optional<Session> fromJson(const QJsonObject &object, QString *error = nullptr);
};
