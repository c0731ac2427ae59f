/*
 * Formats numbers with one decimal place, once through Qt and once through C's snprintf.
 */
#include "DecimalText.h"

#include <cmath>
#include <cstdio>

namespace DecimalText {

QString oneDecimal(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("?");
    return QString::number(value, 'f', 1);
}

QString printfOneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

} // namespace DecimalText
