#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One design alternative of a brief: its markup, the style it was asked for,
// and who wrote it. Made fresh for every variant; never stored.
class DesignVariant
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString html MEMBER html)
    Q_PROPERTY(QString modelLabel MEMBER modelLabel)
    Q_PROPERTY(QString styleHint MEMBER styleHint)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
public:
    // The label of every variant the fallback responder made.
    static inline const QString bundledLabel = QStringLiteral("Companion \u00B7 bundled");

    QUuid id;
    QString html;
    // The full name of the model that wrote it, or bundledLabel.
    QString modelLabel;
    // "Minimal", "Dense" or "Experimental".
    QString styleHint;
    QDateTime createdAt;

    // A new identity, stamped now.
    static DesignVariant make(QString html, QString modelLabel, QString styleHint);

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    friend bool operator==(const DesignVariant &, const DesignVariant &) = default;
};
size_t qHash(const DesignVariant &variant, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(DesignVariant)
