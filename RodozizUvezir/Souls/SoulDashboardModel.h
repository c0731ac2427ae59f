#pragma once

#include "Souls/SoulData.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// What the soul workflow dashboard shows for one agent: its document's first
// workflow as a header with the readiness, lanes with their progress, and step
// cards that expand by step id. Read-only; the document is read again on
// every appearance (loadSoul), and a failed read keeps an earlier document.
class SoulDashboardModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    // "loading", "loaded" or "failed"
    Q_PROPERTY(QString displayState READ displayState NOTIFY soulChanged)
    // "Soul load failed: …" while failed, else empty.
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY soulChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY soulChanged)
    Q_PROPERTY(QString title READ title NOTIFY soulChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY soulChanged)
    Q_PROPERTY(QString readinessText READ readinessText NOTIFY soulChanged)
    Q_PROPERTY(QString skillsText READ skillsText NOTIFY soulChanged)
    // One map per lane of the first workflow; see laneEntry().
    Q_PROPERTY(QVariantList lanes READ lanes NOTIFY soulChanged)
    Q_PROPERTY(QString driftTooltip READ driftTooltip NOTIFY agentIDChanged)
    Q_PROPERTY(QStringList expandedSteps READ expandedSteps NOTIFY expandedStepsChanged)
    // The palette's colours by their names ("bg", "surface2", "role1", …).
    Q_PROPERTY(QVariantMap palette READ palette CONSTANT)

public:
    struct Readiness
    {
        qint64 done = 0;
        qint64 total = 0;
        qint64 percent = 0;
        friend bool operator==(const Readiness &, const Readiness &) = default;
    };

    struct GapStyle
    {
        QString glyph;
        QColor circle;
        QColor glyphColour;
        friend bool operator==(const GapStyle &, const GapStyle &) = default;
    };

    static constexpr double progressBarWidth = 80;

    explicit SoulDashboardModel(QObject *parent = nullptr);

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);

    const std::optional<SoulData> &soul() const { return m_soul; }
    const std::optional<QString> &loadError() const { return m_loadError; }

    QString displayState() const;
    QString failureLine() const;
    QString initial() const;
    QString title() const;
    QString subtitle() const;
    QString readinessText() const;
    QString skillsText() const;
    QVariantList lanes() const;
    QString driftTooltip() const;
    QStringList expandedSteps() const;
    static QVariantMap palette();

    // Reads the document again: a success replaces it, a failure sets the
    // error and keeps what is on screen.
    Q_INVOKABLE void loadSoul();
    // Expands or collapses every card with this step id.
    Q_INVOKABLE void toggleStep(const QString &stepID);

    // ---- Rules, public so each can be checked --------------------------------

    // Over the first workflow's steps; halves round away from zero.
    static Readiness readiness(const SoulData &soul);
    // done ÷ total of one lane, 0 without steps.
    static double laneFraction(const SoulLane &lane);
    static GapStyle gapStyle(const QString &gap);
    static QColor priorityColour(const QString &priority);
    // The map a lane section draws from: id, name, editable, done, total,
    // countText, fraction, fillWidth and steps (see stepEntry()).
    static QVariantMap laneEntry(const SoulLane &lane);
    // role, roleLabel, roleColour, label, title, desc, screen, dialogue,
    // logic, priorityText, priorityColour, done, hasDetails, hasGap,
    // gapGlyph, gapCircle, gapGlyphColour, gapTooltip, id.
    static QVariantMap stepEntry(const SoulStep &step);

signals:
    void agentIDChanged();
    void soulChanged();
    void expandedStepsChanged();

private:
    const SoulWorkflow *firstWorkflow() const;

    QString m_agentID;
    std::optional<SoulData> m_soul;
    std::optional<QString> m_loadError;
    QSet<QString> m_expandedSteps;
};
