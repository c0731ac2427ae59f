/*
 * Turns an optional installer record, whose state kind drives most answers, together with a few
 * row facts, into the enum answers the model-browser views draw. It also turns those answers back
 * into the text names that the list roles hand to screens. trailing decides the row's right-hand
 * end, installView decides the install column and panelView decides the custom-model panel. When
 * there is no record, installView treats the row as Idle.
 */
#include "ModelBrowserColumn.h"

namespace ModelBrowserColumn {

using Kind = InstallState::Kind;

Trailing trailing(AuthRequirement requiredAuth, bool enabled, bool ollamaAvailable,
                  const std::optional<InstallProgress> &progress)
{
    const bool local = requiredAuth == AuthRequirement::localOllama;
    // Enabled rows are decided first. A completed install matters only for local Ollama rows. For
    // example, an enabled localOllama row with a Complete record gives installedPill, and the same
    // row without a record gives activePill.
    if (enabled) {
        const bool completed = progress && progress->state.kind() == Kind::Complete;
        return local && completed ? Trailing::installedPill : Trailing::activePill;
    }
    // A disabled row offers the install column only when it needs local Ollama and the installer
    // reports Ollama as available. Every other disabled row, key-based ones included, gets the
    // setup hint.
    return local && ollamaAvailable ? Trailing::installColumn : Trailing::setUpHint;
}

InstallView installView(const std::optional<InstallProgress> &progress)
{
    if (!progress)
        return InstallView::installButton;
    switch (progress->state.kind()) {
    case Kind::Idle:
        return InstallView::installButton;
    case Kind::Probing:
        return InstallView::starting;
    case Kind::Downloading:
        return InstallView::downloading;
    case Kind::Verifying:
        return InstallView::verifying;
    case Kind::Complete:
        return InstallView::installed;
    case Kind::Failed:
        return InstallView::failed;
    case Kind::Cancelled:
        return InstallView::cancelled;
    }
    // Reached only when the kind holds a value outside the listed cases. The row then falls back
    // to the plain install button.
    return InstallView::installButton;
}

PanelView panelView(const InstallProgress &progress)
{
    switch (progress.state.kind()) {
    case Kind::Downloading:
        return PanelView::downloading;
    case Kind::Failed:
        return PanelView::failed;
    case Kind::Complete:
        return PanelView::installed;
    case Kind::Probing:
    case Kind::Verifying:
        return PanelView::spinner;
    // Idle and Cancelled leave the switch and end at tagOnly, so the panel shows only the tag.
    case Kind::Idle:
    case Kind::Cancelled:
        break;
    }
    return PanelView::tagOnly;
}

QString percentText(double percent)
{
    // Rounds to the nearest whole number with no decimals. For example, 99.6 gives "100%" and 0
    // gives "0%".
    return QString::asprintf("%.0f%%", percent);
}

double estimateGB(double sizeGB)
{
    // A zero or negative size, such as the 0 that discovered rows carry, is replaced by
    // defaultEstimateGB. So 0 gives 5, while 3.2 stays 3.2.
    return sizeGB > 0 ? sizeGB : defaultEstimateGB;
}

QString installTooltip(const QString &modelID)
{
    return QStringLiteral("Run `ollama pull %1`").arg(modelID);
}

QString name(Trailing trailing)
{
    switch (trailing) {
    case Trailing::installedPill:
        return QStringLiteral("installedPill");
    case Trailing::activePill:
        return QStringLiteral("activePill");
    case Trailing::installColumn:
        return QStringLiteral("installColumn");
    case Trailing::setUpHint:
        // The last enumerator leaves the switch so that the function always returns a name, even
        // for a value outside the enum.
        break;
    }
    return QStringLiteral("setUpHint");
}

QString name(InstallView view)
{
    switch (view) {
    case InstallView::installButton:
        return QStringLiteral("installButton");
    case InstallView::starting:
        return QStringLiteral("starting");
    case InstallView::downloading:
        return QStringLiteral("downloading");
    case InstallView::verifying:
        return QStringLiteral("verifying");
    case InstallView::installed:
        return QStringLiteral("installed");
    case InstallView::failed:
        return QStringLiteral("failed");
    case InstallView::cancelled:
        break;
    }
    return QStringLiteral("cancelled");
}

QString name(PanelView view)
{
    switch (view) {
    case PanelView::downloading:
        return QStringLiteral("downloading");
    case PanelView::failed:
        return QStringLiteral("failed");
    case PanelView::installed:
        return QStringLiteral("installed");
    case PanelView::spinner:
        return QStringLiteral("spinner");
    case PanelView::tagOnly:
        break;
    }
    return QStringLiteral("tagOnly");
}

} // namespace ModelBrowserColumn
