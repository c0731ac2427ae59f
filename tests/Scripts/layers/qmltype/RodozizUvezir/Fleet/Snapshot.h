/*
 * Empty struct beside the registered SnapshotModel in the qmltype tree.
 */
#pragma once
struct Snapshot {};
