/*
 * Empty struct in the tree where QML names a Fleet view through an alias.
 */
#pragma once
struct Snapshot {};
