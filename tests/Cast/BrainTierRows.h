/*
 * Shared data rows for tests that map a user's chosen brain to a tier and skill count on the
 * designer's card. With no profile, no choice, or any value outside 2 to 5, the rows expect tier 1
 * and "4 of 8 skills". Values 2 and 3 expect tier 2 with "7 of 8 skills", and 4 and 5 expect tier
 * 3 with "8 of 8 skills".
 */
#pragma once

#include <QMetaType>
#include <QString>
#include <QTest>

#include <limits>
#include <optional>

// Lets QTest hold std::optional<qint64> in the chosen column.
Q_DECLARE_METATYPE(std::optional<qint64>)

// The brain a user chose and the tier and skill count the designer's card
// shows for it: columns hasProfile, chosen, tier and count.
inline void addBrainTierRows()
{
    QTest::addColumn<bool>("hasProfile");
    QTest::addColumn<std::optional<qint64>>("chosen");
    QTest::addColumn<int>("tier");
    QTest::addColumn<QString>("count");
    QTest::newRow("no profile") << false << std::optional<qint64>() << 1 << "4 of 8 skills";
    QTest::newRow("absent") << true << std::optional<qint64>() << 1 << "4 of 8 skills";
    // The extremes, int's maximum and qint64's minimum, must fall back to tier 1 like 0, 1, 6 and
    // negatives.
    for (const qint64 value : {qint64(1), qint64(0), qint64(-3), qint64(6), qint64(std::numeric_limits<int>::max()),
                               std::numeric_limits<qint64>::min()})
        QTest::addRow("%lld", static_cast<long long>(value)) << true << std::optional(value) << 1 << "4 of 8 skills";
    for (const qint64 value : {qint64(2), qint64(3)})
        QTest::addRow("%lld", static_cast<long long>(value)) << true << std::optional(value) << 2 << "7 of 8 skills";
    for (const qint64 value : {qint64(4), qint64(5)})
        QTest::addRow("%lld", static_cast<long long>(value)) << true << std::optional(value) << 3 << "8 of 8 skills";
}
