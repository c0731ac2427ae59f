#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class SoulLoader;

// The state and behaviour of the soul editor sheet for one agent: the text
// being edited, whether the agent runs on a user override, and the two alerts.
// All file work goes through the soul loader. While `active` (the sheet is on
// screen) it follows "dazeror.soulChanged" for its agent, but never replaces
// unsaved edits.
class AgentSoulEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle WRITE setDisplayTitle NOTIFY displayTitleChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString initialContent READ initialContent NOTIFY initialContentChanged)
    Q_PROPERTY(bool hasOverride READ hasOverride NOTIFY hasOverrideChanged)
    // Invalid while the agent has no recorded edit.
    Q_PROPERTY(QDateTime lastEditedAt READ lastEditedAtOrInvalid NOTIFY lastEditedAtChanged)
    Q_PROPERTY(bool showResetConfirm READ showResetConfirm WRITE setShowResetConfirm NOTIFY showResetConfirmChanged)
    Q_PROPERTY(QString saveError READ saveErrorText NOTIFY saveErrorChanged)
    Q_PROPERTY(bool hasSaveError READ hasSaveError NOTIFY saveErrorChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY dirtyChanged)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY saveEnabledChanged)
    Q_PROPERTY(QString resetTooltip READ resetTooltip NOTIFY hasOverrideChanged)
    Q_PROPERTY(QString statusChipText READ statusChipText NOTIFY statusChipTextChanged)
    Q_PROPERTY(QString resetConfirmMessage READ resetConfirmMessage NOTIFY displayTitleChanged)
    // Empty while the text is a soul of this agent.
    Q_PROPERTY(QString contentWarning READ contentWarning NOTIFY contentWarningChanged)

public:
    using Clock = std::function<QDateTime()>;

    explicit AgentSoulEditorController(QObject *parent = nullptr);

    // Replaces the clock behind "edited … ago" and the time a save records in
    // the chip; an empty clock goes back to the system clock.
    static void setClock(Clock clock);
    static QDateTime now();

    // "just now", "5m ago", "3h ago", "yesterday", else "Mar 4" in the
    // user's locale. A date in the future counts as just now.
    static QString relativeTime(const QDateTime &date);
    static QString relativeTime(const QDateTime &date, const QDateTime &now);

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    QString displayTitle() const { return m_displayTitle; }
    void setDisplayTitle(const QString &displayTitle);
    bool active() const { return m_active; }
    void setActive(bool active);

    QString content() const { return m_content; }
    void setContent(const QString &content);
    QString initialContent() const { return m_initialContent; }
    bool hasOverride() const { return m_hasOverride; }
    std::optional<QDateTime> lastEditedAt() const { return m_lastEditedAt; }
    bool showResetConfirm() const { return m_showResetConfirm; }
    void setShowResetConfirm(bool show);
    std::optional<QString> saveError() const { return m_saveError; }
    bool hasSaveError() const { return m_saveError.has_value(); }

    bool dirty() const { return m_content != m_initialContent; }
    bool saveEnabled() const { return dirty() || !m_hasOverride; }
    QString resetTooltip() const;
    QString statusChipText() const;
    QString resetConfirmMessage() const;
    QString contentWarning() const { return m_contentWarning; }

    // Reads the agent's current text, override flag and edit date; unsaved
    // edits are replaced.
    Q_INVOKABLE void loadCurrent();
    // Saves `content` as the override; on success asks the sheet to close.
    Q_INVOKABLE void performSave();
    Q_INVOKABLE void requestReset();
    Q_INVOKABLE void confirmReset();
    Q_INVOKABLE void cancelReset();
    Q_INVOKABLE void dismissSaveError();

    // The "dazeror.soulChanged" filter; public so that its rules can be driven
    // directly with any user info.
    void handleSoulChanged(const QVariantMap &userInfo);

signals:
    void agentIDChanged();
    void displayTitleChanged();
    void activeChanged();
    void contentChanged();
    void initialContentChanged();
    void hasOverrideChanged();
    void lastEditedAtChanged();
    void showResetConfirmChanged();
    void saveErrorChanged();
    void dirtyChanged();
    void saveEnabledChanged();
    void statusChipTextChanged();
    void contentWarningChanged();
    // The sheet should close (after a successful save).
    void dismissRequested();

private:
    QDateTime lastEditedAtOrInvalid() const { return m_lastEditedAt.value_or(QDateTime()); }
    QString saveErrorText() const { return m_saveError.value_or(QString()); }
    SoulLoader &loader() const;

    // Each setter announces what follows from the field, derived values included.
    void setTexts(const QString &content, const QString &initialContent);
    void setHasOverride(bool hasOverride);
    void setLastEditedAt(const std::optional<QDateTime> &date);
    void setSaveError(const std::optional<QString> &error);
    void updateContentWarning();

    QString m_agentID;
    QString m_displayTitle;
    bool m_active = false;
    QString m_content;
    QString m_initialContent;
    bool m_hasOverride = false;
    std::optional<QDateTime> m_lastEditedAt;
    bool m_showResetConfirm = false;
    std::optional<QString> m_saveError;
    QString m_contentWarning;
};
