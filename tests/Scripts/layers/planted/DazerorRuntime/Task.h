/*
 * Empty struct that Platform/Files.h includes in the planted tree.
 */
#pragma once
struct Task {};
