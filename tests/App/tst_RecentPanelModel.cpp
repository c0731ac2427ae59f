#include "support/TestMain.h"

#include "ProjectStandIns.h"

#include "App/RecentPanelModel.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Role = RecentPanelModel::Role;

namespace {

QStringList titles(const RecentPanelModel &model)
{
    QStringList list;
    for (int i = 0; i < model.rowCount(); ++i)
        list << model.data(model.index(i), Role::TitleRole).toString();
    return list;
}

QStringList activeTitles(const RecentPanelModel &model)
{
    QStringList list;
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.data(model.index(i), Role::ActiveRole).toBool())
            list << model.data(model.index(i), Role::TitleRole).toString();
    }
    return list;
}

QString subtitleAt(const RecentPanelModel &model, int row)
{
    return model.data(model.index(row), Role::SubtitleRole).toString();
}

} // namespace

// The recent panel's rows over stand-ins of the project store and the
// current project, which publish what the real ones will.
class RecentPanelModelTest : public QObject
{
    Q_OBJECT

    StandInProjectStore m_store;
    StandInProjectViewModel m_project;

private slots:
    void init()
    {
        // A fixed clock keeps the relative-time subtitles predictable.
        StandInProject::now = QDateTime(QDate(2026, 12, 10), QTime(8, 15), Qt::UTC);
        m_store.list.clear();
        m_store.recentCalls = 0;
        m_project.store = &m_store;
        m_project.log = nullptr;
        m_project.currentProject = {};
    }

    void rowsShowTheStore_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<bool>("withStore");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("active");
        QTest::newRow("no store") << 0 << false << -1 << 0 << QStringList();
        QTest::newRow("empty store") << 0 << true << -1 << 0 << QStringList();
        // Rows are capped at 50 however many projects exist. A current project at position 80 lies
        // beyond the rows, so none is marked even though projectCount is 120.
        QTest::newRow("120, none current") << 120 << true << -1 << 50 << QStringList();
        QTest::newRow("120, one of the rows current") << 120 << true << 7 << 50 << QStringList{"Project 7"};
        QTest::newRow("120, current beyond the rows") << 120 << true << 80 << 50 << QStringList();
        QTest::newRow("10000") << 10000 << true << 0 << 50 << QStringList{"Project 0"};
    }
    void rowsShowTheStore()
    {
        QFETCH(int, projects);
        QFETCH(bool, withStore);
        QFETCH(int, current);
        m_store.fill(projects);
        // The current project is set before the model exists, so the model must pick it up from
        // setProject.
        if (current >= 0)
            m_project.setCurrent(QVariant::fromValue(m_store.list.at(current)));
        RecentPanelModel model;
        // Without a store no rows are read, even with a project set.
        if (withStore)
            model.setStore(&m_store);
        model.setProject(&m_project);
        model.setOpen(true);

        QTEST(model.rowCount(), "rows");
        // projectCount reports the store's full count, not the capped row count.
        QCOMPARE(model.projectCount(), projects);
        QTEST(activeTitles(model), "active");
        // The most recently changed first: the store's own order here.
        for (int i = 0; i < model.rowCount(); ++i)
            QCOMPARE(model.data(model.index(i), Role::TitleRole).toString(), QStringLiteral("Project %1").arg(i));
        if (model.rowCount() > 0)
            QCOMPARE(model.data(model.index(0), Role::IdRole).toString(),
                     m_store.list.first().id.toString(QUuid::WithoutBraces));
    }

    void equalChangeTimesKeepTheStoredOrderAndNewerComeFirst()
    {
        const QDateTime same = StandInProject::now.addSecs(-600);
        // "future", 400 days ahead, sorts first. The three records sharing a time keep their
        // stored order b, a, c, so the sort must be stable.
        m_store.list = {{QUuid::createUuid(), "b", {}, same},
                        {QUuid::createUuid(), "future", {}, StandInProject::now.addDays(400)},
                        {QUuid::createUuid(), "a", {}, same},
                        {QUuid::createUuid(), "c", {}, same}};
        RecentPanelModel model;
        model.setStore(&m_store);
        model.setOpen(true);
        QCOMPARE(titles(model), (QStringList{"future", "b", "a", "c"}));
        // A change time in the future still yields a subtitle.
        QVERIFY(!subtitleAt(model, 0).isEmpty());
    }

    void withoutTheCurrentProjectNoCardIsMarked()
    {
        m_store.fill(3);
        RecentPanelModel model;
        model.setStore(&m_store);
        model.setOpen(true);
        QCOMPARE(model.currentId(), QString());
        QCOMPARE(activeTitles(model), QStringList());
        // A current record without a usable id is no current project either.
        m_project.setCurrent(QVariant::fromValue(StandInProject{QUuid(), "nothing", {}, {}}));
        model.setProject(&m_project);
        QCOMPARE(activeTitles(model), QStringList());
    }

    // Opening, a changed number of projects and a changed current id read
    // the rows again; nothing else does, and nothing while closed.
    void rowsAreReadAtExactlyThreeMoments()
    {
        m_store.fill(5);
        RecentPanelModel model;
        model.setStore(&m_store);
        model.setProject(&m_project);
        // Setting the store and project while closed reads nothing.
        QCOMPARE(m_store.recentCalls, 0);
        model.setOpen(true);
        QCOMPARE(m_store.recentCalls, 1);
        const QStringList firstRead = titles(model);
        const QString firstSubtitle = subtitleAt(model, 2);

        // An edited brief: same count, same current project.
        m_store.editBrief(2, QStringLiteral("a brief"));
        QCOMPARE(m_store.recentCalls, 1);
        QCOMPARE(titles(model), firstRead);
        QCOMPARE(subtitleAt(model, 2), firstSubtitle);

        // A changed count triggers a read at once, and the new project comes first.
        m_store.add({QUuid::createUuid(), "new", {}, StandInProject::now});
        QCOMPARE(m_store.recentCalls, 2);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(titles(model).first(), QStringLiteral("new"));
        m_store.removeAt(0);
        QCOMPARE(m_store.recentCalls, 3);
        QCOMPARE(model.projectCount(), 5);

        // Selected from elsewhere: to a project, to another, to none.
        m_project.setCurrent(QVariant::fromValue(m_store.list.at(1)));
        // Setting the same current id again reads nothing, while a different id and clearing to
        // none each read once.
        QCOMPARE(m_store.recentCalls, 4);
        m_project.setCurrent(QVariant::fromValue(m_store.list.at(1)));
        QCOMPARE(m_store.recentCalls, 4);
        m_project.setCurrent(QVariant::fromValue(m_store.list.at(3)));
        QCOMPARE(m_store.recentCalls, 5);
        m_project.setCurrent({});
        QCOMPARE(m_store.recentCalls, 6);

        // Closed: changes are followed but read nothing; opening reads.
        model.setOpen(false);
        // While closed, the count is still followed (6) without a read. Reopening reads once and
        // marks the project made current while closed.
        m_store.add({QUuid::createUuid(), "while closed", {}, StandInProject::now});
        m_project.setCurrent(QVariant::fromValue(m_store.list.at(0)));
        QCOMPARE(m_store.recentCalls, 6);
        QCOMPARE(model.projectCount(), 6);
        model.setOpen(true);
        QCOMPARE(m_store.recentCalls, 7);
        QCOMPARE(activeTitles(model), QStringList{"while closed"});
    }

    // Only the relative time is worked out again, from the record as read:
    // a brief typed since keeps the row a draft until the next opening.
    void minuteTickRefreshesOnlyTheRelativeTime()
    {
        m_store.fill(3);
        RecentPanelModel model;
        model.setStore(&m_store);
        // The timer runs only while the panel is open.
        QVERIFY(!model.minuteTimer().isActive());
        model.setOpen(true);
        QVERIFY(model.minuteTimer().isActive());
        QCOMPARE(model.minuteTimer().interval(), 60 * 1000);
        // These expectations put rows 0 and 2 at 1 and 3 minutes before now. After the clock moves
        // 120 s and the times are refreshed, they read 3 and 5 minutes.
        QCOMPARE(subtitleAt(model, 0), QStringLiteral("draft · 1 min. ago"));

        m_store.editBrief(0, QStringLiteral("typed since"));
        StandInProject::now = StandInProject::now.addSecs(120);
        // Neither the edit nor the clock moving changes a subtitle until refreshRelativeTimes
        // runs.
        QCOMPARE(subtitleAt(model, 0), QStringLiteral("draft · 1 min. ago"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refreshRelativeTimes();
        QCOMPARE(subtitleAt(model, 0), QStringLiteral("draft · 3 min. ago"));
        QCOMPARE(subtitleAt(model, 2), QStringLiteral("draft · 5 min. ago"));
        QCOMPARE(titles(model).first(), QStringLiteral("Project 0"));
        // There is one dataChanged per row, each limited to SubtitleRole. The row stays a draft
        // because the subtitle is recomputed from the record as first read.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{Role::SubtitleRole});

        model.setOpen(false);
        QVERIFY(!model.minuteTimer().isActive());
        model.setOpen(true);
        // Reopening reads the edited record, whose change was 2 minutes before the advanced clock.
        QCOMPARE(subtitleAt(model, 0), QStringLiteral("edited 2 min. ago"));
    }

    void selectMakesTheProjectCurrentThenCloses()
    {
        m_store.fill(4);
        QStringList log;
        m_project.log = &log;
        RecentPanelModel model;
        model.setStore(&m_store);
        model.setProject(&m_project);
        model.setOpen(true);
        // closeRequested writes into the same log as the project, so the order select-then-close
        // is checked.
        connect(&model, &RecentPanelModel::closeRequested, this, [&log] { log << "close"; });
        const QString id = model.data(model.index(2), Role::IdRole).toString();
        model.select(id);
        QCOMPARE(log, (QStringList{"select " + id, "close"}));
        QCOMPARE(model.currentId(), id);
        QCOMPARE(activeTitles(model), QStringList{"Project 2"});

        // A card of a project deleted meanwhile only closes the panel.
        const QString gone = model.data(model.index(3), Role::IdRole).toString();
        m_store.list.removeAt(3); // no notification: the rows still show it
        log.clear();
        // For a deleted project the select is still passed on and the panel closes, but the
        // current id stays at the previous one.
        model.select(gone);
        QCOMPARE(log, (QStringList{"select " + gone, "close"}));
        QCOMPARE(model.currentId(), id);

        // Without the current project's partner it still closes.
        model.setProject(nullptr);
        // With no project partner, select still emits closeRequested exactly once.
        QSignalSpy closed(&model, &RecentPanelModel::closeRequested);
        model.select(id);
        QCOMPARE(closed.count(), 1);
    }

    void partnersGoneReadAsAbsent()
    {
        auto store = std::make_unique<StandInProjectStore>();
        store->fill(3);
        auto project = std::make_unique<StandInProjectViewModel>();
        project->store = store.get();
        project->setCurrent(QVariant::fromValue(store->list.at(0)));
        RecentPanelModel model;
        model.setStore(store.get());
        model.setProject(project.get());
        model.setOpen(true);
        QCOMPARE(model.projectCount(), 3);
        project.reset();
        store.reset();
        // QTRY gives the model time to notice its partners' destruction; afterwards select runs
        // with neither partner.
        QTRY_COMPARE(model.projectCount(), 0);
        QTRY_COMPARE(model.currentId(), QString());
        model.select(QStringLiteral("anything"));
    }
};

DZ_TEST(RecentPanelModelTest)

// The same rows over the studio's own project store, with its files on disk.
class RecentPanelOverProjectFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void fiftyOfOneHundredTwentyNewestFirstWithTheCurrentMarked()
    {
        QTemporaryDir home;
        QDateTime clock(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        // The injected clock moves 60 s at each call, so each project created is newer than the
        // one before.
        ProjectStore store(home.path(), [&clock] { return clock = clock.addSecs(60); });
        for (int i = 0; i < 120; ++i)
            store.createProject(QStringLiteral("Project %1").arg(i), QString());
        DesignProjectViewModel project(store);
        // The eighth newest of Projects 0..119 is Project 112, the row expected active below.
        const QUuid chosen = store.recent(120).at(7).id;
        project.selectProject(chosen);

        RecentPanelModel model;
        model.setStore(&store);
        model.setProject(&project);
        model.setOpen(true);
        QCOMPARE(model.projectCount(), 120);
        QCOMPARE(model.rowCount(), 50);
        // The newest 50 run from Project 119 down to Project 70.
        QCOMPARE(titles(model).first(), QStringLiteral("Project 119"));
        QCOMPARE(titles(model).last(), QStringLiteral("Project 70"));
        QCOMPARE(activeTitles(model), QStringList{QStringLiteral("Project 112")});

        // A project made meanwhile is read at once.
        store.createProject(QStringLiteral("Fresh"), QString());
        QCOMPARE(model.projectCount(), 121);
        QCOMPARE(titles(model).first(), QStringLiteral("Fresh"));
    }
};

DZ_TEST(RecentPanelOverProjectFilesTest)
#include "tst_RecentPanelModel.moc"
