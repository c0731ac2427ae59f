/*
 * Holds the shared clock, which reads the current local time by default.
 */
#include "CardSources.h"

CardSources::Clock &CardSources::clock()
{
    static Clock now = [] { return QDateTime::currentDateTime(); };
    return now;
}
