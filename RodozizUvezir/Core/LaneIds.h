#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The keys of the profile's connected-lane flags: the three model lanes and
// the three learning lanes. QML sees the same table as the LaneIds singleton.
namespace LaneIds {

inline const QString frontier = QStringLiteral("frontier");
inline const QString free = QStringLiteral("free");
inline const QString local = QStringLiteral("local");
inline const QString personalize = QStringLiteral("personalize");
inline const QString oLearning = QStringLiteral("o-learning");
inline const QString contribute = QStringLiteral("contribute");

inline QStringList all()
{
    return {frontier, free, local, personalize, oLearning, contribute};
}

// Constant name → lane id, for the QML singleton.
inline QVariantMap forQml()
{
    return {
        {QStringLiteral("frontier"), frontier},       {QStringLiteral("free"), free},
        {QStringLiteral("local"), local},             {QStringLiteral("personalize"), personalize},
        {QStringLiteral("oLearning"), oLearning},     {QStringLiteral("contribute"), contribute},
    };
}

} // namespace LaneIds
