#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BrainPullService;

// The per-agent soul dashboard sheet's state: the tabs, the training
// freshness banner and the "Pull latest brain" button over the sheet's own
// brain pull service, which pulls automatically while the sheet is shown.
class SoulDashboardSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(QString initialTab READ initialTab WRITE setInitialTab NOTIFY initialTabChanged)
    // "Designer · Soul & Training"
    Q_PROPERTY(QString title READ title NOTIFY agentIDChanged)
    // The raw values of the tabs in the bar, in order.
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    // The agents of the Briefs page, in order.
    Q_PROPERTY(QStringList briefAgents READ briefAgents CONSTANT)
    Q_PROPERTY(QString currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    // While true the brain is pulled at once and again after each pull.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(BrainPullService *brainPull READ brainPull CONSTANT)
    Q_PROPERTY(QString pullHelp READ pullHelp NOTIFY agentIDChanged)
    Q_PROPERTY(QString pullLabel READ pullLabel NOTIFY pullChanged)
    Q_PROPERTY(bool pullEnabled READ pullEnabled NOTIFY pullChanged)
    // The banner, recomputed whenever the pull service's dates change.
    Q_PROPERTY(QString gradeLabel READ gradeLabel NOTIFY bannerChanged)
    Q_PROPERTY(QColor gradeColour READ gradeColour NOTIFY bannerChanged)
    Q_PROPERTY(QString gradeMessage READ gradeMessage NOTIFY bannerChanged)
    // "yyyy-MM-dd HH:mm" in local time, or "Probing…" without a date.
    Q_PROPERTY(QString trainedDateText READ trainedDateText NOTIFY bannerChanged)
    // Empty without a date.
    Q_PROPERTY(QString trainedAgeText READ trainedAgeText NOTIFY bannerChanged)
    // Read from the agent's dashboard document each time the sheet appears.
    Q_PROPERTY(QString highlights READ highlights NOTIFY highlightsChanged)
    // Ages of the two copies, "—" when unknown.
    Q_PROPERTY(QString thisMachineAge READ thisMachineAge NOTIFY bannerChanged)
    Q_PROPERTY(QString zode1Age READ zode1Age NOTIFY bannerChanged)

public:
    enum class Tab { soul, brain, briefs, gaps, market };
    Q_ENUM(Tab)

    struct Grade
    {
        QString label;
        QColor colour;
        QString message;
        friend bool operator==(const Grade &, const Grade &) = default;
    };

    using Clock = std::function<QDateTime()>;

    explicit SoulDashboardSheetModel(QObject *parent = nullptr);
    ~SoulDashboardSheetModel() override;

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    QString initialTab() const { return m_initialTab; }
    void setInitialTab(const QString &tab);
    QString title() const;
    QStringList tabs() const;
    static QStringList briefAgents();
    QString currentTab() const { return rawValue(m_currentTab); }
    // Any raw value of the bar; other texts change nothing.
    void setCurrentTab(const QString &rawValue);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    BrainPullService *brainPull() const { return m_brainPull; }

    QString pullHelp() const;
    QString pullLabel() const;
    bool pullEnabled() const;
    // Starts a pull that outlives the sheet's visibility.
    Q_INVOKABLE void pullLatest();

    QString gradeLabel() const { return grade().label; }
    QColor gradeColour() const { return grade().colour; }
    QString gradeMessage() const { return grade().message; }
    QString trainedDateText() const;
    QString trainedAgeText() const;
    QString highlights() const { return m_highlights; }
    QString thisMachineAge() const;
    QString zode1Age() const;

    // Seams for tests: the clock behind ages and grades, the auto-pull interval.
    void setClock(Clock clock);
    void setAutoPullIntervalSeconds(quint64 seconds) { m_autoPullInterval = seconds; }

    // ---- Rules -------------------------------------------------------------
    static QString rawValue(Tab tab);
    // Exactly the five raw values, letter case included.
    static std::optional<Tab> tabFromRawValue(const QString &raw);
    // The initial tab with each word capitalised, matched exactly; Soul otherwise.
    static Tab openingTab(const QString &initialTab);
    static Grade freshness(const QDateTime &trainedAt, const QDateTime &now);
    // "59s ago", "1m ago", "23h ago", "1d ago"; truncated toward zero, so a
    // date 30 s ahead reads "-30s ago".
    static QString relativeAge(const QDateTime &date, const QDateTime &now);
    // The recent training changes of the agent's dashboard document, else
    // its progress; nothing when the document has neither.
    static std::optional<QString> soulHighlights(const QString &agentID);
    static std::optional<QString> soulHighlightsFrom(const QByteArray &document);

signals:
    void agentIDChanged();
    void initialTabChanged();
    void currentTabChanged();
    void shownChanged();
    void pullChanged();
    void bannerChanged();
    void highlightsChanged();

private:
    Grade grade() const;
    QDateTime now() const;
    void readHighlights();

    QString m_agentID;
    QString m_initialTab;
    QString m_highlights;
    Tab m_currentTab = Tab::soul;
    bool m_shown = false;
    BrainPullService *m_brainPull = nullptr;
    Clock m_clock;
    quint64 m_autoPullInterval = 60;
};
