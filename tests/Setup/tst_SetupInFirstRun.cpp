#include "support/TestMain.h"

#include "Onboarding/OnboardingFixture.h"
#include "SetupRig.h"

#include <QFile>

using namespace SetupTesting;

// The page as the first-run flow's "setup" stage: it fills the window, and
// Continue leads on to the next stage.
class SetupFirstRunStageTest : public QObject
{
    Q_OBJECT
private slots:
    void fillsTheWindowAndContinueLeadsOn()
    {
        QJsonObject profile = Onboarding::profileWith(Onboarding::flagKeys.mid(0, 4));
        profile.insert("connectedLanes", QJsonObject{{"free", true}});
        Onboarding::writeProfile(profile);
        SetupServices services;
        services.expose();
        SeamsScope seams;
        seams->keyStore = {[](const QString &) { return std::optional<QString>(); },
                           [](const QString &, const QString &) { return true; },
                           [](const QString &) { return true; }};
        Onboarding::ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        QTRY_VERIFY(rig.settledOn("setup"));
        QQuickItem *page = rig.screen();
        QCOMPARE(page->objectName(), QStringLiteral("setupView"));
        QCOMPARE(page->size(), QSizeF(1280, 800));
        auto *model = page->property("viewModel").value<SetupViewModel *>();
        QTRY_VERIFY_WITH_TIMEOUT(model->onAppearFinished(), 30000);
        QVERIFY(rig.scene->waitForLayout());
        QVERIFY(rig.scene->window().grabWindow().save(artifactsDir() + "/SetupView-first-run.png"));

        QVERIFY(model->canContinue());
        model->pressContinue();
        QCOMPARE(Onboarding::savedProfile().value("didSeeSetup").toBool(), true);
        QTRY_VERIFY(rig.settledOn("connectionDiagram"));
    }
};

DZ_TEST(SetupFirstRunStageTest)
#include "tst_SetupInFirstRun.moc"
