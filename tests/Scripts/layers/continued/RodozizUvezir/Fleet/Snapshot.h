/*
 * Empty struct reached by Core/Profile.cpp's include split over two lines.
 */
#pragma once
struct Snapshot {};
