#pragma once

#include <QString>

// Figures written into texts the user reads.
namespace DecimalText {

// One decimal ("3.2"). A figure that is not finite comes from a failed
// reading, and shows as "?" rather than "nan" or "inf".
QString oneDecimal(double value);

} // namespace DecimalText
