/*
 * Factory functions that give every model-call failure one ModelCallError shape, built from
 * ClusterClient's domains and codes, so errors compare by value. Only cancellation() sets the
 * cancelled flag. Transport outcomes and lane errors carrying the cancelled or timed-out codes are
 * turned into those same two values, so a stop or a timeout compares equal whatever its source.
 */
#include "ModelCallError.h"

#include "Lanes/ClusterClient.h"

ModelCallError ModelCallError::cancellation()
{
    return {ClusterClient::networkDomain, ClusterClient::cancelledCode, QStringLiteral("cancelled"), true};
}

ModelCallError ModelCallError::timedOut()
{
    return {ClusterClient::networkDomain, ClusterClient::timedOutCode, timedOutDescription, false};
}

ModelCallError ModelCallError::transport(const Net::Response &response)
{
    switch (response.outcome) {
    case Outcome::Cancelled:
        return cancellation();
    case Outcome::TimedOut:
        return timedOut();
    default:
        break;
    }
    // An empty error text gets a generic message, so the user always sees some text.
    const QString text = response.errorText.isEmpty() ? QStringLiteral("The network connection was lost.")
                                                       : response.errorText;
    return {ClusterClient::networkDomain, ClusterClient::transportFailedCode, text, false};
}

ModelCallError ModelCallError::httpStatus(const QString &domain, int status)
{
    return {domain, status, QStringLiteral("HTTP %1").arg(status), false};
}

bool ModelCallError::isHttpStatus(const ModelCallError &error)
{
    // An HTTP error is recognized by its code and its exact text together. For example,
    // httpStatus(d, 503) passes, while a lane error with code 503 and any other description does
    // not.
    return !error.cancelled && error.code >= 400 && error.code <= 599
           && error.description == QStringLiteral("HTTP %1").arg(error.code);
}

ModelCallError ModelCallError::decoding(const QString &problem)
{
    return {ClusterClient::decodingDomain, ClusterClient::decodingCode, problem, false};
}

ModelCallError ModelCallError::fromLaneError(const Dazeror::LaneError &error)
{
    // Only the network domain's cancelled and timed-out codes are normalized; every other lane
    // error keeps its fields, with cancelled false.
    if (error.domain == ClusterClient::networkDomain && error.code == ClusterClient::cancelledCode)
        return cancellation();
    if (error.domain == ClusterClient::networkDomain && error.code == ClusterClient::timedOutCode)
        return timedOut();
    return {error.domain, error.code, error.description, false};
}
