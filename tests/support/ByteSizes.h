/*
 * One gibibyte, 2^30 = 1073741824 bytes, as a qint64 so multiples of it stay 64-bit.
 */
#pragma once

#include <QtGlobal>

inline constexpr qint64 GiB = qint64(1) << 30;
