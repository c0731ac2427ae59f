#pragma once

#include <QString>

// Sizes as people read them: "64 MiB", "512 KiB", "1000 bytes".
namespace ByteText {

// In the largest binary unit that divides the size exactly.
QString binary(qint64 bytes);

} // namespace ByteText
