/*
 * Reads and writes the two rail flags in the standard user defaults on every call and keeps no
 * copy; shown defaults to false and expanded to true.
 */
#include "SideRailPreference.h"

#include "Platform/UserDefaults.h"

bool SideRailPreference::shown() const { return UserDefaults::standard().boolean(shownKey, false); }

void SideRailPreference::setShown(bool shown)
{
    // An unchanged value is neither written nor signalled.
    if (shown == this->shown())
        return;
    UserDefaults::standard().setValue(shownKey, shown);
    emit shownChanged();
}

bool SideRailPreference::expanded() const { return UserDefaults::standard().boolean(expandedKey, true); }

void SideRailPreference::setExpanded(bool expanded)
{
    if (expanded == this->expanded())
        return;
    UserDefaults::standard().setValue(expandedKey, expanded);
    emit expandedChanged();
}
