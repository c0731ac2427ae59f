/*
 * Shared fixtures for the orchestration tests: a hand-driven clock for the state store, builders
 * for small workflow documents, and a set of resource bundles together with the paths of the state
 * files. Tests build a WorkflowState with the Docs helpers, write it where the store reads it, and
 * point ResourceBundle at one of the three bundles before loading. The bundle root is
 * process-wide, so the most recent use call decides what every later lookup sees. The
 * OrchestrationBundles object must outlive that use, because its temporary folders are deleted
 * with it.
 */
#pragma once

#include "support/TestFiles.h"

#include "Core/AppPaths.h"
#include "Orchestration/WorkflowState.h"
#include "Orchestration/WorkflowStateStore.h"
#include "Platform/ResourceBundle.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <functional>

// A clock the test moves on by hand, so stamps of one second differ.
struct StepClock
{
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    // The returned lambda captures this, so the StepClock has to outlive any store given the
    // clock. Tests move now between calls to get distinct stamps.
    WorkflowStateStore::Clock clock()
    {
        return [this] { return now; };
    }
};

// Small documents built the way the file holds them.
namespace Docs {

using State = WorkflowState;

// The label copies the id and the title is "Title of " plus the id. Later tests compare against
// that title, as in "Title of c".
inline State::Step step(const QString &id, const QString &agent, bool done = false,
                        std::optional<State::RealEnvBinding> binding = std::nullopt,
                        State::Priority priority = State::Priority::mandatory)
{
    State::Step step;
    step.id = id;
    step.label = id;
    step.title = QStringLiteral("Title of ") + id;
    step.desc = QStringLiteral("What ") + id + QStringLiteral(" does");
    step.agent = agent;
    step.priority = priority;
    step.done = done;
    step.binding = std::move(binding);
    return step;
}

inline State::Lane lane(const QString &id, const QString &name, const QList<State::Step> &steps)
{
    // Brace initialisation follows the member order of WorkflowState::Lane: id, name, then steps.
    return {id, name, steps};
}

inline State::Workflow workflow(const QString &id, const QString &name, const QList<State::Lane> &lanes,
                                const QString &subtitle = QStringLiteral("A subtitle"))
{
    // The fields go in as id, name, subtitle and lanes, so this depends on the member order of
    // WorkflowState::Workflow.
    return {id, name, subtitle, lanes};
}

inline State document(const QList<State::Workflow> &workflows)
{
    State state;
    state.workflows = workflows;
    return state;
}

} // namespace Docs

// Bundles with a seed, without one and with a broken one, and the two state
// files as the studio places them.
class OrchestrationBundles
{
public:
    OrchestrationBundles()
    {
        // The bundle without a seed still gets one file, so its folder has content. The broken
        // bundle holds a seed document whose workflows list is empty.
        writeFile(m_withSeed.filePath("workflows-seed.json"), seed().encode());
        writeFile(m_withoutSeed.filePath("Souls/.keep"), "");
        writeFile(m_brokenSeed.filePath("workflows-seed.json"), "{\"workflows\": [], \"meta\": {}}");
    }

    void useSeed() const { ResourceBundle::setRoot(m_withSeed.path()); }
    void useNoSeed() const { ResourceBundle::setRoot(m_withoutSeed.path()); }
    void useBrokenSeed() const { ResourceBundle::setRoot(m_brokenSeed.path()); }

    // Two workflows, every binding kind, done and open steps; no stamps.
    static WorkflowState seed()
    {
        using namespace Docs;
        using Binding = WorkflowState::RealEnvBinding;
        WorkflowState state = document({
            workflow("w-onb", "Onboarding",
                     {lane("l-design", "Design",
                           {step("s1", "designer", true, Binding::soulSection("designer.md", "Voice")),
                            step("s2", "reviewer", false, Binding::launchd("com.x.agent"),
                                 WorkflowState::Priority::optional)}),
                      lane("l-guide", "Guide", {step("s3", "companion", false)})}),
            workflow("w-train", "Nightly training",
                     {lane("l-train", "Train",
                           {step("s4", "de-vev", true, Binding::zode1Task("nightly-train")),
                            step("s5", "zoruviz", false, Binding::configFile("/etc/d.json", QStringLiteral("$.a"))),
                            step("s6", "builder", false, Binding::scriptOnDemand("/x/run.sh", {"--quiet"}))})}),
        });
        // One linkage runs from step s3 in Onboarding to s4 in Nightly training and is listed
        // under w-onb, so the seed links across workflows.
        state.linkages = {{QStringLiteral("s3"), QStringLiteral("s4"), QStringLiteral("w-onb"), std::nullopt}};
        return state;
    }

    static QString primary() { return QDir(AppPaths::appSupport()).filePath("orchestration-state.json"); }
    static QString mirrorFolder() { return QDir(AppPaths::home()).filePath(".claude/data/orchestration"); }
    static QString mirror() { return QDir(mirrorFolder()).filePath("state.json"); }

    static void removeStateFiles()
    {
        QDir folder(AppPaths::appSupport());
        // This matches both files and folders whose names start with the state file's prefix.
        for (const QString &name : folder.entryList({"orchestration-state*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Owner read, write and execute are restored first, so an entry a test left read-only
            // or unreadable can still be deleted. removeRecursively handles folders and remove
            // handles plain files; on the other kind each finds nothing to do.
            QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(folder.filePath(name)).removeRecursively();
            folder.remove(name);
        }
        QDir(mirrorFolder()).removeRecursively();
        // The mirror path may also be a plain file, which removeRecursively leaves alone.
        QFile::remove(mirrorFolder());
    }

private:
    // Each QTemporaryDir deletes its folder when the bundles object is destroyed.
    QTemporaryDir m_withSeed;
    QTemporaryDir m_withoutSeed;
    QTemporaryDir m_brokenSeed;
};
