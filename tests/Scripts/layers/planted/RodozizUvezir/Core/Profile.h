/*
 * Core header holding the planted upward include of Fleet/Snapshot.h.
 */
#pragma once
#include "Platform/Files.h"
#include "Fleet/Snapshot.h"
struct Profile {};
