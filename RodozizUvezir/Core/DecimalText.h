#pragma once

#include <QString>

// Figures written into texts the user reads.
namespace DecimalText {

// One decimal ("3.2"). A figure that is not finite comes from a failed
// reading, and shows as "?" rather than "nan" or "inf".
QString oneDecimal(double value);
// One decimal as C's printf writes it, whose rounding of a tie such as 7.25
// ("7.2") differs from Qt's: the logs' and profiles' own form.
QString printfOneDecimal(double value);

} // namespace DecimalText
