#include "Fleet/Snapshot.h"
