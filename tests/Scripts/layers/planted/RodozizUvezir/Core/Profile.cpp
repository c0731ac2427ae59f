#include "Profile.h"
#include "Platform/Files.h"
#include "moc_Profile.cpp"
