/*
 * Includes Fleet/Snapshot.h; the unplaced table has no row for Fleet.
 */
#include "Fleet/Snapshot.h"
int main() {}
