#pragma once

#include "Orchestration/WorkflowState.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

// The one owner of the orchestration workflow document. `current` is the
// applied document, the one saved and shown; `draft` is a working copy, and
// the two differing is what counts as unsaved changes. Creating it reads
// nothing; the orchestration page loads it when first shown. Every save
// writes "orchestration-state.json" in the studio's folder and, once that
// succeeded, the same bytes to the mirror outside tools read
// (~/.claude/data/orchestration/state.json), which the studio never reads.
// Failures only ever land in `lastError`. Main thread only; the files are
// small and read and written in place.
class WorkflowStateStore : public QObject
{
    Q_OBJECT
    // Both documents in their JSON form, for views that want to look.
    Q_PROPERTY(QVariantMap current READ currentValue NOTIFY currentChanged)
    Q_PROPERTY(QVariantMap draft READ draftValue NOTIFY draftChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    // The last failure of seeding or saving, or undefined.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(bool hasPendingChanges READ hasPendingChanges NOTIFY hasPendingChangesChanged)

public:
    using Clock = std::function<QDateTime()>;

    static inline const QString fileName = QStringLiteral("orchestration-state.json");
    static inline const QString seedResource = QStringLiteral("workflows-seed.json");
    static inline const QString seedUnusableMessage = QStringLiteral("seed JSON missing or invalid — started blank");
    static inline const QString saveFailedPrefix = QStringLiteral("save failed: ");

    explicit WorkflowStateStore(QObject *parent = nullptr);
    explicit WorkflowStateStore(Clock clock, QObject *parent = nullptr);

    // Both places are worked out anew at each use; working one out makes its
    // folder (the mirror's private, 700) when missing.
    static QString primaryStatePath();
    static QString sharedMirrorPath();

    const WorkflowState &current() const { return m_current; }
    const WorkflowState &draft() const { return m_draft; }
    bool isLoaded() const { return m_isLoaded; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool hasPendingChanges() const { return !(m_draft == m_current); }

    // Reads the primary file; a missing, unreadable or undecodable one gives
    // way to the seed. An undecodable one is first copied aside as
    // "orchestration-state.rejected-<UTC stamp>.json", an unreadable one moved
    // aside as "orchestration-state.json.unreadable-<UTC stamp>", and
    // `lastError` says so until the next save.
    Q_INVOKABLE void loadFromDisk();
    // Stamps `current` and writes it to both files.
    Q_INVOKABLE void saveCurrentToDisk();
    // The draft becomes current and is saved.
    Q_INVOKABLE void apply();
    // The draft becomes a copy of current again; nothing is written.
    Q_INVOKABLE void discardDraft();
    // Runs `change` on a copy of the draft and stores the result in one step.
    void updateDraft(const std::function<void(WorkflowState &)> &change);
    // Deletes the primary file (a missing one is fine), leaves the mirror, and
    // seeds again.
    Q_INVOKABLE void reseedFromBundle();

signals:
    void currentChanged();
    void draftChanged();
    void isLoadedChanged();
    void lastErrorChanged();
    void hasPendingChangesChanged();

private:
    void seedFromBundle();
    void setCurrent(const WorkflowState &state);
    void setDraft(const WorkflowState &state);
    void markLoaded();
    void setLastError(const std::optional<QString> &error);
    QVariantMap currentValue() const { return m_current.toJson().toVariantMap(); }
    QVariantMap draftValue() const { return m_draft.toJson().toVariantMap(); }
    QVariant lastErrorValue() const;
    QString now() const;
    // Now, or a second after the last save's stamp when that is not earlier,
    // so every save moves `lastModifiedAt` forward.
    QString nextSaveStamp() const;
    void sayKeptAside(const QString &line);

    Clock m_clock;
    WorkflowState m_current;
    WorkflowState m_draft;
    bool m_isLoaded = false;
    std::optional<QString> m_lastError;
};
