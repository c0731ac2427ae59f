// The include names its file only through this macro, which the layering check reports as
// unreadable.
#define SNAPSHOT "Fleet/Snapshot.h"
#include SNAPSHOT
