/*
 * Platform header including DazerorRuntime/Task.h and QString in the planted tree.
 */
#pragma once
#include "DazerorRuntime/Task.h"
#include <QString>
struct Files {};
