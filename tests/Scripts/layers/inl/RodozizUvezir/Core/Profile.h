#pragma once
#include "Profile.inl"
