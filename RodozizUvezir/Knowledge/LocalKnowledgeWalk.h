#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

// The reading side of local knowledge: which folders below a chosen root are
// worth a summary, and what the local model may be told about each. Secrets
// are kept out by name (credential stores, key files, hidden entries), by
// size and encoding, and by content: a file whose text looks like it holds a
// secret is dropped whole. Symbolic links are neither folders nor files here,
// so a link to ~/.ssh is never walked and a link named "notes.md" never read.
// Everything is stateless and safe on any thread; the tables are built once.
namespace LocalKnowledgeWalk {

// The limits of one walk.
inline constexpr int candidateFactor = 3; // candidates collected: factor × maxFolders
inline constexpr int collectDepth = 2;    // the root and two levels below it
inline constexpr int minimumFiles = 2;
inline constexpr int maxPicks = 6;
inline constexpr int freePicks = 4;         // text files picked without a key-file hint
inline constexpr qint64 maxExcerptFileBytes = 63999;
inline constexpr int excerptCharacters = 1800;
inline constexpr int extensionsShown = 6;
inline constexpr int slugCharacters = 60;

// What one area tells the model.
struct AreaDigest
{
    QString path;
    QString rel;
    QString slug;
    int fileCount = 0;
    QString extSummary;
    QString heads;
};

// A name (folder or file) that must never be listed, entered or read.
bool isDenied(const QString &name);

// The pattern whose match anywhere in a text drops the whole file: key and
// password words, provider tokens (OpenAI, AWS, GitHub, Slack), bearer
// headers, JSON values of token-like keys, KEY=value lines of secret-like
// keys and private-key blocks. A fresh object for each caller, so no two
// threads share one.
QRegularExpression secretPattern();
// The pattern matches somewhere in `text`. Applied to every text of the walk
// before it reaches a prompt, a page or the capture log.
bool holdsSecret(const QString &text);

// Folders below `root` (it included, at most two levels down) holding at least
// two non-folder entries, in collection order. A folder is visited only while
// fewer than factor × maxFolders candidates exist.
QStringList collectCandidates(const QString &root, int maxFolders);

// The `maxFolders` newest candidates by modification time, stable for equal
// times; none when the root's own name is denied.
QStringList selectAreas(const QString &root, int maxFolders);

// The files of one area that pass the hidden and deny rules.
QList<QFileInfo> areaFiles(const QString &area);

// "md×12, txt×3, (none)×1": the six most frequent extensions.
QString extensionSummary(const QList<QFileInfo> &files);

// Excerpts of the area's key text files, joined by a blank line; "" for none.
QString readKeyHeads(const QList<QFileInfo> &files);

// The path with a leading home folder written "~".
QString rel(const QString &path, const QString &home);

// A file-name-safe form of a relative path, at most 60 characters.
QString slugify(const QString &text);

// The digest of one area, or nothing when fewer than two files remain or its
// relative path itself looks like a secret.
std::optional<AreaDigest> digest(const QString &area, const QString &home);

} // namespace LocalKnowledgeWalk
