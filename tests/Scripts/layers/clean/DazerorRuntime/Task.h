/*
 * Empty struct in the clean tree, included by nothing upward.
 */
#pragma once
struct Task {};
