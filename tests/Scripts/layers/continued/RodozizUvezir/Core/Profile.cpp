#include \
    "Fleet/Snapshot.h"
