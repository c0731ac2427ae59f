/*
 * Includes Fleet/Snapshot.h with angle brackets, which the layering check reports.
 */
#pragma once
#include <Fleet/Snapshot.h>
struct Profile {};
