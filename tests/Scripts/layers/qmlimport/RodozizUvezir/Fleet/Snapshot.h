/*
 * Empty struct in the tree where QML imports the Fleet folder.
 */
#pragma once
struct Snapshot {};
