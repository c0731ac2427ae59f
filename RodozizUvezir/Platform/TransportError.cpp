/*
 * Turns a response that got no HTTP answer into a network-domain lane error that keeps the
 * response's error text.
 */
#include "TransportError.h"

Dazeror::LaneError TransportError::from(const Net::Response &response)
{
    switch (response.outcome) {
    case Outcome::TimedOut:
        return {domain, timedOutCode, response.errorText};
    case Outcome::Cancelled:
        return {domain, cancelledCode, response.errorText};
    // Every outcome other than a time-out or a cancellation takes the generic failure code.
    default:
        return {domain, failedCode, response.errorText};
    }
}
