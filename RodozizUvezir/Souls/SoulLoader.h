#pragma once

#include "Core/NotificationNames.h"
#include "Souls/Soul.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;

// The one process-wide holder of the agents' souls: the built-in souls of the
// resource bundle ("Souls/*.md", then "*.md" at its top), with the user's
// override files from the souls folder laid over them. Saves and resets write
// that folder; a watch on it reloads everything when something else changes it.
// Every change is announced as "dazeror.soulChanged" with {"agentID": id},
// or "*" after a reload by the watch. Main thread only.
class SoulLoader : public QObject
{
    Q_OBJECT
public:
    using Soul = ::Soul;

    // One agent's entry in ".metadata.json": saves made through the studio.
    struct EditMetadata
    {
        std::optional<QDateTime> lastEditedAt; // absent: never saved
        qint64 edits = 0;
        friend bool operator==(const EditMetadata &, const EditMetadata &) = default;
    };
    using EditHistory = QMap<QString, EditMetadata>;

    static inline const QString &dazerorSoulChanged = NotificationNames::dazerorSoulChanged;
    static inline const QString agentIDKey = QStringLiteral("agentID");
    static inline const QString anyAgent = QStringLiteral("*");
    static inline const QString metadataFileName = QStringLiteral(".metadata.json");

    // Created on first use: loads every soul, then starts the folder watch.
    static SoulLoader &shared();

    // A loader of its own (tests): loads at once and watches the folder.
    explicit SoulLoader(QObject *parent = nullptr);
    ~SoulLoader() override;

    // The effective soul of each agent, keyed by front-matter id.
    const QMap<QString, Soul> &byID() const { return m_byID; }

    // Lookups by exact id; absent (or false) for an agent without a soul.
    std::optional<QString> title(const QString &agentID) const;
    std::optional<QString> charter(const QString &agentID) const;
    std::optional<QString> charterSnippet(const QString &agentID) const;
    bool ragEnabled(const QString &agentID) const;

    // "souls" in the studio's folder, created (700) when missing and brought
    // back to 700 when its mode differs. Returned even when that fails.
    static QString userSoulsDir();
    // "<agentID>.md" in the souls folder; empty when the id is not safe for a
    // file name (AgentId::isSafe).
    static QString userSoulPath(const QString &agentID);
    static bool hasUserOverride(const QString &agentID);

    // The text the user sees: the override file when it reads as UTF-8, else
    // the built-in soul's text.
    std::optional<QString> resolvedSoul(const QString &agentID) const;
    std::optional<QString> bundledDefaultSoul(const QString &agentID) const;

    // The agent's system prompt with `maxChars` characters of soul at most;
    // absent without a soul.
    std::optional<QString> fullSystemPrompt(const QString &agentID, qsizetype maxChars) const;
    std::optional<QString> systemPromptFraming(const QString &agentID) const;

    // Writes "<agentID>.md" (600), updates the map from the text (under the id
    // the text declares; a text that is no soul leaves the built-in soul in
    // force), counts the edit and posts the agent's id before returning.
    // Returns the error instead when the id is unsafe or the write fails, and
    // then changes nothing and posts nothing.
    std::optional<QString> saveUserSoul(const QString &text, const QString &agentID);
    // Removes the override, restores the built-in soul, drops the agent's
    // history and posts the agent's id. Same error rule as saveUserSoul.
    std::optional<QString> resetToBundled(const QString &agentID);

    // The agent's history entry, or the default entry (no date, 0 edits).
    EditMetadata editMetadata(const QString &agentID) const;
    // The whole ".metadata.json"; empty when it is missing or does not decode
    // as a whole.
    static EditHistory readEditHistory();

    // The folder the watch is on; empty without a watch.
    QString watchedFolder() const;

private:
    void loadAll();
    void loadFromBundle();
    void loadFromUserOverrides();
    void bumpMetadata(const QString &agentID);
    static void saveMetadataDict(const EditHistory &history);
    void startDirectoryWatch();
    void onFolderChanged();
    static void postChange(const QString &agentID);

    QMap<QString, Soul> m_byID;
    QMap<QString, Soul> m_bundledByID;
    QFileSystemWatcher *m_dirWatcher = nullptr;
};
