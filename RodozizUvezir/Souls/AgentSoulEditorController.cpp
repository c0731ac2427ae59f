/*
 * Backs the soul editor sheet: the view sets agentID, displayTitle and active, edits content and
 * calls the actions, while every soul read and write goes through the shared SoulLoader. Each
 * setter records a change only when the value differs, and it also re-announces the values derived
 * from it (dirty, saveEnabled, statusChipText, contentWarning), so bound views stay consistent.
 * Activating loads from the loader, and the change notification reloads only while active and
 * clean. A single process-wide clock slot feeds both the relative "edited" text and the time a
 * save records.
 */
#include "AgentSoulEditorController.h"

#include "Platform/NotificationCenter.h"
#include "Souls/Soul.h"
#include "Souls/SoulLoader.h"

#include <QLocale>

namespace {

// Seconds per unit, used as the thresholds and divisors in relativeTime.
constexpr qint64 minute = 60;
constexpr qint64 hour = 3600;
constexpr qint64 day = 86400;

// A function-local static, so every controller shares one clock. It is built on first use and
// stays an empty std::function until setClock fills it.
AgentSoulEditorController::Clock &clockSlot()
{
    static AgentSoulEditorController::Clock clock;
    return clock;
}

// The agent id of a change, or nothing when the user info is not a map of
// texts (the notification is then not for any editor).
std::optional<QString> changedAgent(const QVariantMap &userInfo)
{
    // A single non-string value rejects the whole map. An empty map passes, and value() of the
    // missing key then gives an empty id.
    for (const QVariant &value : userInfo) {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
    }
    return userInfo.value(SoulLoader::agentIDKey).toString();
}

} // namespace

AgentSoulEditorController::AgentSoulEditorController(QObject *parent)
    : QObject(parent)
{
    // The lambda captures this, so the observer has to be removed before the controller goes away.
    NotificationCenter::shared().addObserver(SoulLoader::dazerorSoulChanged, this,
                                             [this](const QVariantMap &info) { handleSoulChanged(info); });
    // Computes the warning for the starting empty text, so contentWarning has a value before any
    // property is bound.
    updateContentWarning();
}

// MARK: clock and relative time

void AgentSoulEditorController::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

QDateTime AgentSoulEditorController::now()
{
    // An empty std::function tests false, which is how setClock with no clock falls back to the
    // system UTC time.
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTimeUtc();
}

QString AgentSoulEditorController::relativeTime(const QDateTime &date)
{
    return relativeTime(date, now());
}

QString AgentSoulEditorController::relativeTime(const QDateTime &date, const QDateTime &now)
{
    // Positive when date is in the past. A future date gives a negative count and so falls into
    // "just now". Example: 90 s gives "1m ago" (integer division), 7200 s gives "2h ago", 100000 s
    // gives "yesterday", and 200000 s gives a local "MMM d" date.
    const qint64 seconds = date.secsTo(now);
    if (seconds < minute)
        return QStringLiteral("just now");
    if (seconds < hour)
        return QStringLiteral("%1m ago").arg(seconds / minute);
    if (seconds < day)
        return QStringLiteral("%1h ago").arg(seconds / hour);
    if (seconds < 2 * day)
        return QStringLiteral("yesterday");
    return QLocale::system().toString(date.toLocalTime(), QStringLiteral("MMM d"));
}

// MARK: inputs

void AgentSoulEditorController::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    // The warning text names both the id and the title, so a change to either one recomputes it.
    updateContentWarning();
}

void AgentSoulEditorController::setDisplayTitle(const QString &displayTitle)
{
    if (displayTitle == m_displayTitle)
        return;
    m_displayTitle = displayTitle;
    emit displayTitleChanged();
    updateContentWarning();
}

// Coming on screen loads afresh; going away drops the alerts with the rest of
// the view state.
void AgentSoulEditorController::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    if (active) {
        loadCurrent();
    } else {
        // Both alerts are cleared so that reopening the sheet never shows a stale confirm or
        // error.
        setShowResetConfirm(false);
        setSaveError(std::nullopt);
    }
}

// MARK: state

void AgentSoulEditorController::setContent(const QString &content)
{
    // initialContent is passed back unchanged, so only content, dirty, saveEnabled and the warning
    // can change.
    setTexts(content, m_initialContent);
}

void AgentSoulEditorController::setTexts(const QString &content, const QString &initialContent)
{
    // Both derived values are read before the fields change so that their signals fire only on a
    // real flip. Example: initial "a", content "a" → "ab" makes dirty go from false to true, but
    // saveEnabled flips only if hasOverride was true.
    const bool wasDirty = dirty();
    const bool couldSave = saveEnabled();
    const bool contentChanges = content != m_content;
    const bool initialChanges = initialContent != m_initialContent;
    m_content = content;
    m_initialContent = initialContent;
    if (contentChanges)
        emit contentChanged();
    if (initialChanges)
        emit initialContentChanged();
    if (wasDirty != dirty())
        emit dirtyChanged();
    if (couldSave != saveEnabled())
        emit saveEnabledChanged();
    if (contentChanges)
        updateContentWarning();
}

void AgentSoulEditorController::setHasOverride(bool hasOverride)
{
    if (hasOverride == m_hasOverride)
        return;
    // saveEnabled also depends on the override flag, and the chip text changes with it every time.
    const bool couldSave = saveEnabled();
    m_hasOverride = hasOverride;
    emit hasOverrideChanged();
    emit statusChipTextChanged();
    if (couldSave != saveEnabled())
        emit saveEnabledChanged();
}

void AgentSoulEditorController::setLastEditedAt(const std::optional<QDateTime> &date)
{
    if (date == m_lastEditedAt)
        return;
    m_lastEditedAt = date;
    emit lastEditedAtChanged();
    emit statusChipTextChanged();
}

void AgentSoulEditorController::setShowResetConfirm(bool show)
{
    if (show == m_showResetConfirm)
        return;
    m_showResetConfirm = show;
    emit showResetConfirmChanged();
}

void AgentSoulEditorController::setSaveError(const std::optional<QString> &error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    emit saveErrorChanged();
}

// A save always writes "<agentID>.md", but the loader files a soul under the id
// its text declares, so a text that is no soul or names another agent leaves
// this agent's soul as it was. Say so before the user relies on the save.
void AgentSoulEditorController::updateContentWarning()
{
    QString warning;
    // The warning stays empty only when the text parses as a soul whose id equals m_agentID.
    const std::optional<Soul> soul = Soul::parse(m_content);
    if (!soul) {
        warning = QStringLiteral("This text is not a soul — saving it will not change %1's soul.").arg(m_displayTitle);
    } else if (soul->id != m_agentID) {
        warning = QStringLiteral("This soul declares the id \"%1\" — saving it changes that agent, not %2.")
                      .arg(soul->id, m_displayTitle);
    }
    if (warning == m_contentWarning)
        return;
    m_contentWarning = warning;
    emit contentWarningChanged();
}

QString AgentSoulEditorController::resetTooltip() const
{
    return m_hasOverride ? QStringLiteral("Delete your custom soul and restore the bundled default")
                         : QStringLiteral("Already bundled default — nothing to reset");
}

QString AgentSoulEditorController::statusChipText() const
{
    if (!m_hasOverride)
        return QStringLiteral("Bundled default");
    if (!m_lastEditedAt)
        return QStringLiteral("User override active");
    return QStringLiteral("User override active · edited ") + relativeTime(*m_lastEditedAt);
}

QString AgentSoulEditorController::resetConfirmMessage() const
{
    return QStringLiteral("This deletes your custom soul for %1 and restores the bundled default. "
                          "This can't be undone from here.")
        .arg(m_displayTitle);
}

// MARK: actions

SoulLoader &AgentSoulEditorController::loader() const
{
    return SoulLoader::shared();
}

void AgentSoulEditorController::loadCurrent()
{
    // With no resolved soul, the text becomes empty. Both texts are set equal, so the editor
    // starts out clean.
    const QString text = loader().resolvedSoul(m_agentID).value_or(QString());
    setTexts(text, text);
    setHasOverride(SoulLoader::hasUserOverride(m_agentID));
    setLastEditedAt(loader().editMetadata(m_agentID).lastEditedAt);
}

void AgentSoulEditorController::performSave()
{
    // The loader posts this agent's change before it returns; that at most
    // reloads the text being saved.
    if (const std::optional<QString> error = loader().saveUserSoul(m_content, m_agentID)) {
        // On failure the content and dirty state are kept, so the user can retry without losing
        // the edit.
        setSaveError(error);
        return;
    }
    setHasOverride(true);
    // The recorded time comes from now(), so a clock set through setClock decides what the chip
    // shows.
    setLastEditedAt(now());
    // Making initial equal to content clears dirty before the sheet is asked to close.
    setTexts(m_content, m_content);
    emit dismissRequested();
}

void AgentSoulEditorController::requestReset()
{
    // Without an override there is nothing to delete, so no confirmation is shown.
    if (m_hasOverride)
        setShowResetConfirm(true);
}

void AgentSoulEditorController::confirmReset()
{
    // The confirmation is hidden whether the reset succeeds or fails; a failure appears as a save
    // error instead.
    setShowResetConfirm(false);
    if (const std::optional<QString> error = loader().resetToBundled(m_agentID)) {
        setSaveError(error);
        return;
    }
    // Reloads to pick up the bundled text together with the override flag and edit date that now
    // apply.
    loadCurrent();
}

void AgentSoulEditorController::cancelReset()
{
    setShowResetConfirm(false);
}

void AgentSoulEditorController::dismissSaveError()
{
    setSaveError(std::nullopt);
}

void AgentSoulEditorController::handleSoulChanged(const QVariantMap &userInfo)
{
    if (!m_active)
        return;
    const std::optional<QString> changed = changedAgent(userInfo);
    // Reacts to a change for this agent or to the broadcast anyAgent id, and ignores every other
    // agent.
    if (!changed || (*changed != m_agentID && *changed != SoulLoader::anyAgent))
        return;
    // A dirty editor is never overwritten; the user's unsaved text wins over the file on disk.
    if (!dirty())
        loadCurrent();
}
