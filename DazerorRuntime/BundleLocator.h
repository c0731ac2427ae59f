#pragma once

#include <QString>
#include <QStringList>

namespace Dazeror {

// Finds a resource folder shipped beside the program: a folder set by the
// program or a test wins, then one named by an environment variable, then the
// first candidate (relative to the program's folder) that exists and, when a
// marker is given, holds that marker folder.
class BundleLocator
{
public:
    BundleLocator(const char *variable, QStringList candidates, QString marker = {});

    // The folder; empty when none is found.
    QString root() const;
    // A path inside the folder; empty when there is none.
    QString path(const QString &relative) const;
    // An empty folder goes back to the search.
    void setRoot(const QString &folder);

private:
    QString search() const;

    const char *m_variable;
    QStringList m_candidates;
    QString m_marker;
    QString m_root;
};

} // namespace Dazeror
