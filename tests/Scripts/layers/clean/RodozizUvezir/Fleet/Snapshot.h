/*
 * Fleet header including Core/Profile.h, a direction the clean table allows.
 */
#pragma once
#include "Core/Profile.h"
struct Snapshot {};
