#pragma once

#include <QTest>

// Qt Test's waiting checks give up after five seconds unless told otherwise.
// On a busy machine running many test programs side by side, a window, a
// popup or a decoded frame can take longer than that to arrive while nothing
// is wrong, so the checks without a bound of their own wait longer here. A
// check that passes returns as soon as its condition holds: only failures
// take the longer time.
inline constexpr int patientWaitMs = 20000;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, patientWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, patientWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, patientWaitMs)
