#include "Profile.h"
#include "Platform/Files.h"
#include "moc_Profile.cpp"
// #include "Fleet/Snapshot.h"
/* An old include, kept in a comment:
#include <Fleet/Snapshot.h>
*/
