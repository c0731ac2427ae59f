/*
 * Core header including only Platform/Files.h, which the clean table accepts.
 */
#pragma once
#include "Platform/Files.h"
struct Profile {};
