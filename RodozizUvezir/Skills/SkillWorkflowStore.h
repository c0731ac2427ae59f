#pragma once

#include "Skills/SkillWorkflowDoc.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// The one owner of the skill workflows, in memory and in
// "skill-workflows.json" of the studio's folder. Creating it reads nothing;
// the builder loads it when first shown. From then on the in-memory document
// is the truth and every change is written through at once; a failed write
// keeps the document and is not retried. Main thread only.
class SkillWorkflowStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SkillWorkflowDoc doc READ doc NOTIFY docChanged)
    // The workflows of doc as SkillWorkflow values, for lists to bind to.
    Q_PROPERTY(QVariantList workflows READ workflowsValue NOTIFY docChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    // The last failure of seeding or saving, or undefined.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)

public:
    using Clock = std::function<QDateTime()>;

    static inline const QString fileName = QStringLiteral("skill-workflows.json");
    static inline const QString seedResource = QStringLiteral("skill-workflows-seed.json");
    static inline const QString seedUnusableMessage = QStringLiteral("seed JSON missing or invalid — started blank");
    static inline const QString saveFailedPrefix = QStringLiteral("save failed: ");

    explicit SkillWorkflowStore(QObject *parent = nullptr);
    explicit SkillWorkflowStore(Clock clock, QObject *parent = nullptr);

    // The file's place, worked out anew at each use.
    static QString stateFilePath();

    const SkillWorkflowDoc &doc() const { return m_doc; }
    bool isLoaded() const { return m_isLoaded; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // Reads the file; a missing, unreadable or undecodable file gives way to
    // the seed (an undecodable one is first kept aside as
    // "skill-workflows.rejected-<UTC stamp>.json").
    Q_INVOKABLE void loadFromDisk();
    // Stamps the document, publishes it, then writes the whole file.
    Q_INVOKABLE void save();
    // Replaces the first workflow with the same id in place, else appends; then saves.
    Q_INVOKABLE void upsert(const SkillWorkflow &workflow);
    // Removes every workflow with that id; then saves, also when none was removed.
    Q_INVOKABLE void deleteWorkflow(const QString &id);
    // The first workflow with that id.
    std::optional<SkillWorkflow> workflow(const QString &id) const;
    Q_INVOKABLE QVariant workflowValue(const QString &id) const;
    // Deletes the file (a missing one is fine) and seeds again.
    Q_INVOKABLE void reseedFromBundle();

signals:
    void docChanged();
    void isLoadedChanged();
    void lastErrorChanged();

private:
    void seedFromBundle();
    // Stamps, publishes and writes the document.
    void commit();
    void markLoaded();
    void setLastError(const std::optional<QString> &error);
    QVariantList workflowsValue() const { return m_doc.workflowsValue(); }
    QVariant lastErrorValue() const;
    QString keepRejectedCopy(const QByteArray &bytes, const QString &decodeError) const;
    void sayKeptAside(const QString &line);

    Clock m_clock;
    SkillWorkflowDoc m_doc;
    bool m_isLoaded = false;
    std::optional<QString> m_lastError;
};
