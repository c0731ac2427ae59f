/*
 * Makes each new variant with a fresh UUID and the current UTC time, and hashes every field that
 * equality compares.
 */
#include "DesignVariant.h"

#include <QHashFunctions>

DesignVariant DesignVariant::make(QString html, QString modelLabel, QString styleHint)
{
    DesignVariant variant;
    variant.id = QUuid::createUuid();
    variant.html = std::move(html);
    variant.modelLabel = std::move(modelLabel);
    variant.styleHint = std::move(styleHint);
    variant.createdAt = QDateTime::currentDateTimeUtc();
    return variant;
}

// Hashes the same five fields as operator==, so equal variants hash alike.
size_t qHash(const DesignVariant &variant, size_t seed) noexcept
{
    return qHashMulti(seed, variant.id, variant.html, variant.modelLabel, variant.styleHint, variant.createdAt);
}
