#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finds the LM Studio program on this machine and starts it. Linux has no
// application folder, so the program is looked for where users put it: the
// endpoint table's "lmStudioApp" entry, an AppImage in ~/Applications, the
// packaged install in /opt and the PATH.
class LMStudioLocator
{
public:
    LMStudioLocator() = default;
    // Looks only at these paths, in order; for tests.
    explicit LMStudioLocator(QStringList candidates) : m_candidates(std::move(candidates)) {}

    static QStringList defaultCandidates();

    // The first candidate that is an executable file; empty when none is.
    QString program() const;
    bool installed() const { return !program().isEmpty(); }
    // Starts the program detached, without arguments and without a shell;
    // false when there is none or it could not be started.
    bool launch() const;

private:
    std::optional<QStringList> m_candidates;
};
