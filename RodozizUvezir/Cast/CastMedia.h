#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where an agent's cast media lie: the one lookup every cast view uses to find
// a portrait, a clip or a sound in the resource folders that ship with the
// studio. A file is named by sub-folder ("Cast/<agent id>", the id exactly as
// stored), base name and extension. Candidates are tried in order and the
// first one that exists wins, a folder included; nothing is cached, so a file
// added while the studio runs is found by the next call.
//
// Three roots are searched:
//   the resource bundle (ResourceBundle::root()), twice, as the main bundle's
//     own resource lookup and its resource folder both stand for it here;
//   "RodozizUvezir_RodozizUvezir.bundle" beside the executable;
//   the module bundle, "RodozizUvezir_RodozizUvezir.bundle" at the top of the
//     installation (the executable's folder's parent), read by castURL only.
// A root that does not exist is skipped.
namespace CastMedia {

inline constexpr char castFolder[] = "Cast";
inline constexpr char bundleFolderName[] = "RodozizUvezir_RodozizUvezir.bundle";

// "Cast/<agent id>"; the empty id gives "Cast/" itself.
QString agentFolder(const QString &agentID);

// The candidate files in the order they are tried, formed or not.
QStringList resourceCandidates(const QString &subdir, const QString &name, const QString &ext);
QStringList castCandidates(const QString &agentID, const QString &name, const QString &ext);

// The URL of the first existing candidate; empty when there is none.
QUrl bundledResourceURL(const QString &subdir, const QString &name, const QString &ext);
// The module bundle's two candidates first, then those of bundledResourceURL
// with the agent's folder.
QUrl castURL(const QString &agentID, const QString &name, const QString &ext);
// bundledResourceURL with the agent's folder, as the cast views ask for their own media.
QUrl agentResourceURL(const QString &agentID, const QString &name, const QString &ext);

// The two bundle folders; tests point them elsewhere, an empty path restores
// the place beside the program.
QString besideExecutableRoot();
QString moduleBundleRoot();
void setBesideExecutableRoot(const QString &folder);
void setModuleBundleRoot(const QString &folder);

} // namespace CastMedia
