/*
 * Empty struct in the tree whose Core/Profile.h includes an .inl file.
 */
#pragma once
struct Snapshot {};
