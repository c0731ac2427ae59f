/*
 * Empty struct in the tree where Core QML names a Fleet view.
 */
#pragma once
struct Snapshot {};
