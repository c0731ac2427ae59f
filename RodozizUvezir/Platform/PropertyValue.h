#pragma once

// A property setter's first step: stores the value and reports whether it
// changed, so the setter emits its signal only on a real change.
template<typename T>
bool assignIfChanged(T &stored, const T &value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}
