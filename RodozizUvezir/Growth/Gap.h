#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// The content digest of one finding: FNV-1a 64 over the UTF-8 bytes of
// juror|severity|rule|file|line|first 200 characters of the finding, in
// lower-case hex without leading zeros. The resolved-gaps log keys on it, so
// it must never change: a different digest would bring back every gap a user
// has resolved.
QString gapHash(const QString &juror, const QString &severity, const std::optional<QString> &rule,
                const std::optional<QString> &file, std::optional<qint64> line, const QString &finding);

// One open capability gap: every report of the same finding by the review
// juries, folded together.
struct Gap
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString contentHash MEMBER contentHash)
    Q_PROPERTY(QString juror MEMBER juror)
    Q_PROPERTY(QString severity MEMBER severity)
    Q_PROPERTY(QString finding MEMBER finding)
    Q_PROPERTY(QDateTime ts MEMBER ts)
    Q_PROPERTY(int occurrenceCount MEMBER occurrenceCount)
    Q_PROPERTY(QString sourceFile MEMBER sourceFile)
    Q_PROPERTY(int severityRank READ severityRank)
    Q_PROPERTY(QString jurorEmoji READ jurorEmoji)
    Q_PROPERTY(QColor severityColor READ severityColor)

public:
    static inline const QString unknownJuror = QStringLiteral("unknown");
    static inline const QString defaultSeverity = QStringLiteral("P3");

    QUuid id;
    QString contentHash;
    QString juror;
    QString severity;
    std::optional<QString> rule;
    std::optional<QString> file;
    std::optional<qint64> line;
    QString finding;
    std::optional<QString> suggestedFix;
    QDateTime ts;
    int occurrenceCount = 1;
    QString sourceFile;

    // One row of a findings file; nothing without a non-empty "finding" text.
    // A key of the wrong JSON type counts as missing; a row without a valid
    // time stamp takes the time of reading, `readAt`.
    static std::optional<Gap> fromJsonRow(const QJsonObject &row, const QString &sourceFile,
                                          const QDateTime &readAt = QDateTime::currentDateTimeUtc());

    // "P0" to "P3" give 0 to 3, any other text (letter case counts) 4.
    int severityRank() const { return rankOf(severity); }
    static int rankOf(const QString &severity);
    // The juror's label symbol, "•" for a juror outside the table.
    QString jurorEmoji() const;
    // The severity scale's opaque colour, standard grey for other severities.
    QColor severityColor() const { return colorOf(severity); }
    static QColor colorOf(const QString &severity);
};

Q_DECLARE_METATYPE(Gap)
