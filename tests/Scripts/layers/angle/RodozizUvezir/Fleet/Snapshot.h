/*
 * Empty struct that Core/Profile.h's angle-bracket include reaches.
 */
#pragma once
struct Snapshot {};
