/*
 * Maps each orchestration tab to its raw text, pill title and pill symbol, and runs the page's
 * appearance step. tabFromRaw walks allTabs and compares with rawValue, so the raw texts are
 * written out in one place only. appear loads the workflow document only when the store is not yet
 * loaded, then marks the profile.
 */
#include "OrchestrationPage.h"

#include "Core/ProfileStore.h"
#include "Orchestration/WorkflowStateStore.h"

namespace OrchestrationPage {

QList<Tab> allTabs()
{
    return {Tab::agents, Tab::training, Tab::workflows};
}

QString rawValue(Tab tab)
{
    switch (tab) {
    case Tab::agents:
        return QStringLiteral("agents");
    case Tab::training:
        return QStringLiteral("training");
    case Tab::workflows:
        return QStringLiteral("workflows");
    }
    // Reached only for a value outside the three enumerators, which then gets an empty string.
    return {};
}

std::optional<Tab> tabFromRaw(const QString &raw)
{
    for (const Tab tab : allTabs()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString pillTitle(Tab tab)
{
    // The title is the raw value upper-cased, so "agents" shows as "AGENTS".
    return rawValue(tab).toUpper();
}

QString pillSymbol(Tab tab)
{
    switch (tab) {
    case Tab::agents:
        return QStringLiteral("person.2.crop.square.stack.fill");
    case Tab::training:
        return QStringLiteral("gauge.with.dots.needle.bottom.50percent");
    case Tab::workflows:
        return QStringLiteral("rectangle.connected.to.line.below");
    }
    return {};
}

void appear(WorkflowStateStore &workflowStore, ProfileStore *profileStore)
{
    if (!workflowStore.isLoaded())
        workflowStore.loadFromDisk();
    // Saved on every showing, also when the flag was already set; with no
    // profile nothing changes and nothing is written.
    if (profileStore)
        profileStore->markOrchestrationSeen();
}

} // namespace OrchestrationPage
