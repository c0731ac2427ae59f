/*
 * Maps a brain state to the strip's status text and chip label, and passes the document page and
 * the clock through to shared helpers for QML.
 */
#include "BrainViewTexts.h"

#include "BrainViews/ActivityBars.h"
#include "BrainViews/BrainScript.h"

QString BrainViewTexts::statusLine(const QString &state, bool hasDocument, const QString &brainName)
{
    if (state == QLatin1String("thinking"))
        return QStringLiteral("memory in motion — nodes firing");
    if (state == QLatin1String("speaking"))
        return brainName + QStringLiteral(" is speaking");
    // Any other state, unknown ones included, gets the resting or document text.
    return hasDocument ? QStringLiteral("a document rests in the mind") : QStringLiteral("resting — slow, quiet");
}

QString BrainViewTexts::stateLabel(const QString &state)
{
    // An unknown state shows as "IDLE", the same state brainSphere falls back to.
    return BrainScript::isBrainState(state) ? state.toUpper() : QStringLiteral("IDLE");
}

QString BrainViewTexts::documentPage(const QString &html)
{
    return BrainScript::documentPage(html);
}

double BrainViewTexts::now()
{
    return ActivityBars::secondsSinceReferenceDate();
}
