/*
 * Empty struct that the macro include in Core/Profile.cpp resolves to.
 */
#pragma once
struct Snapshot {};
