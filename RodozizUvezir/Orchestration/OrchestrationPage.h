#pragma once

#include <QList>
#include <QString>

#include <optional>

class ProfileStore;
class WorkflowStateStore;

// The orchestration page's rules that outlive any one view of it.
namespace OrchestrationPage {

enum class Tab { agents, training, workflows };

// In display order.
QList<Tab> allTabs();
QString rawValue(Tab tab);
// Exactly the three raw values, case included; nothing for any other text.
std::optional<Tab> tabFromRaw(const QString &raw);
QString pillTitle(Tab tab);
QString pillSymbol(Tab tab);

// What each showing of the page does: loads the document the first time
// only, then records in the profile (if there is one) that the page was seen.
void appear(WorkflowStateStore &workflowStore, ProfileStore *profileStore);

} // namespace OrchestrationPage
