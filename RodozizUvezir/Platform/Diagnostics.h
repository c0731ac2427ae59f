#pragma once

#include <QString>

// Plain diagnostic lines with a bracketed tag, such as
// "[MemGuard] OS reported WARNING pressure", one line each on standard output.
namespace Diagnostics {
void log(const QString &tag, const QString &message);
}
