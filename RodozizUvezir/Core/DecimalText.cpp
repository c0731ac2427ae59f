#include "DecimalText.h"

#include <cmath>

namespace DecimalText {

QString oneDecimal(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("?");
    return QString::number(value, 'f', 1);
}

} // namespace DecimalText
