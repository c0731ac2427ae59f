/*
 * Tests the persona picker, first through its model and then through its QML view. The model tests
 * start from a profile that has seen the connection diagram. They check that a pick or a skip
 * saves the persona, marks it picked, clears the diagram flag and publishes one change. Without a
 * profile nothing is saved, and a failed save keeps the choice in memory with an error. The view
 * test checks each row's texts and order, a row's hover look, and that clicking a row saves its
 * persona.
 */
#include "OnboardingFixture.h"

#include "support/TestMain.h"

#include "Onboarding/PersonaPickerModel.h"

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace Onboarding;

namespace {

// A profile that has seen the diagram, so a pick visibly clears it.
void writeSeenDiagramProfile()
{
    // Every stage flag is set except the first.
    writeProfile(profileWith(stageFlags().mid(1)));
}

QColor colourOf(QQuickItem *item, const char *property = "color")
{
    return item->property(property).value<QColor>();
}

} // namespace

class PersonaPickerTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { removeProfileFiles(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void eachPressIsOneSavedChoice_data()
    {
        QTest::addColumn<QString>("press"); // a raw value, or "skip"
        QTest::addColumn<QString>("persona");
        for (const QString &raw : QStringList{"student", "professional", "explorer", "power"})
            QTest::newRow(qPrintable(raw)) << raw << raw;
        // Skipping saves power as the persona and still counts as a pick.
        QTest::newRow("skip") << "skip" << "power";
    }
    void eachPressIsOneSavedChoice()
    {
        QFETCH(QString, press);
        writeSeenDiagramProfile();
        ProfileStore store;
        PersonaPickerModel model;
        model.setProfileStore(&store);
        QSignalSpy published(&store, &ProfileStore::profileChanged);
        if (press == QLatin1String("skip"))
            model.skip();
        else
            model.pick(press);
        // Exactly one profileChanged is published per press, whichever way was taken.
        QCOMPARE(published.size(), 1);
        const QJsonObject saved = savedProfile();
        QTEST(saved.value("persona").toString(), "persona");
        QCOMPARE(saved.value("didPickPersona"), QJsonValue(true));
        // The diagram flag the profile started with is cleared by the choice.
        QCOMPARE(saved.value("didSeeConnectionDiagram"), QJsonValue(false));
    }

    void withoutAProfileNothingIsWritten()
    {
        ProfileStore store;
        PersonaPickerModel model;
        model.setProfileStore(&store);
        QSignalSpy published(&store, &ProfileStore::profileChanged);
        model.skip();
        model.pick(QStringLiteral("student"));
        // With no profile, neither skip nor pick publishes or creates a file.
        QVERIFY(published.isEmpty());
        QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));
    }

    void anUnwritableFolderLeavesTheChoiceInMemoryAndSaysWhy()
    {
        // The superuser ignores folder permissions, so the save would succeed and the test would
        // prove nothing.
        if (::geteuid() == 0)
            QSKIP("the superuser writes into any folder");
        writeSeenDiagramProfile();
        ProfileStore store;
        PersonaPickerModel model;
        model.setProfileStore(&store);
        const QString folder = AppPaths::appSupport();
        // With read and execute only, the profile in the folder can be read but not replaced.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        model.pick(QStringLiteral("explorer"));
        // Write permission comes back before any check, so a failing check cannot leave the folder
        // unwritable for later tests and cleanup.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(store.lastError().value_or(QString()).startsWith(ProfileStore::saveFailedPrefix));
        // The choice lives in memory while the file on disk still says false.
        QCOMPARE(store.profile()->persona, std::optional<Persona>(Persona::explorer));
        QCOMPARE(savedProfile().value("didPickPersona"), QJsonValue(false));
    }

    void rowsShowEveryPersonaInOrderAndLightUpUnderThePointer()
    {
        writeSeenDiagramProfile();
        ProfileStore store;
        QmlEnvironment::expose(store, "ProfileStore");
        QmlScene scene("PersonaPickerView { width: 1280; height: 800 }", QSize(1280, 800));
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.root()->property("hovered").toString(), QString());

        QStringList rows;
        for (const QString &raw : QStringList{"student", "professional", "explorer", "power"}) {
            QQuickItem *row = scene.find("personaRow_" + raw);
            QVERIFY2(row, qPrintable(raw));
            rows << QmlScene::itemBelow(row, "emoji")->property("text").toString() + " "
                        + QmlScene::itemBelow(row, "personaName")->property("text").toString() + " | "
                        + QmlScene::itemBelow(row, "personaSubtitle")->property("text").toString();
        }
        QCOMPARE(rows, (QStringList{"\U0001F393 Student | Free AI · fastest path · no card",
                                    "\U0001F4BC Professional | Documents · slides · local folders",
                                    "\U0001F9ED Explorer | Just looking around",
                                    "\u26A1\uFE0F Power user | All surfaces · expert mode"}));
        QVERIFY(scene.find("personaRow_student")->y() < scene.find("personaRow_power")->y());

        QQuickItem *row = scene.find("personaRow_explorer");
        QQuickItem *circle = QmlScene::itemBelow(row, "emojiCircle");
        QQuickItem *fill = QmlScene::itemBelow(row, "rowFill");
        QQuickItem *chevron = QmlScene::itemBelow(row, "chevron");
        // Collects four values: the emoji circle's alpha, the row fill's alpha, the fill border's
        // alpha and the chevron's opacity.
        const auto look = [&] {
            return QList<qreal>{colourOf(circle).alphaF(), colourOf(fill).alphaF(),
                                fill->property("border").value<QObject *>()->property("color").value<QColor>().alphaF(),
                                chevron->opacity()};
        };
        // Compares element by element within 0.01, walking the length of a.
        const auto near = [](const QList<qreal> &a, const QList<qreal> &b) {
            for (int i = 0; i < a.size(); ++i) {
                if (std::abs(a.at(i) - b.at(i)) > 0.01)
                    return false;
            }
            return true;
        };
        QVERIFY(near(look(), {0.06, 0.025, 0.06, 0.5}));
        // The pointer is parked at (5, 5) first, so moving it onto the row is a fresh entry. QTRY
        // waits because the look may animate.
        scene.hover(QPoint(5, 5));
        scene.hover(QmlScene::centreOf(row));
        QTRY_VERIFY2(near(look(), {0.12, 0.06, 0.20, 1.0}),
                     qPrintable(QStringLiteral("%1 %2 %3 %4").arg(look()[0]).arg(look()[1]).arg(look()[2]).arg(look()[3])));
        QCOMPARE(scene.root()->property("hovered").toString(), QStringLiteral("explorer"));
        // Only the hovered row changes, so the student row's circle stays at 0.06.
        QVERIFY(near(QList<qreal>{colourOf(QmlScene::itemBelow(scene.find("personaRow_student"), "emojiCircle")).alphaF()},
                     {0.06}));
        QVERIFY(scene.window().grabWindow().save(artifactPath("onboarding-persona-hovered.png")));
        scene.hover(QPoint(5, 5));
        // Leaving the row returns all four values to rest and clears hovered.
        QTRY_VERIFY(near(look(), {0.06, 0.025, 0.06, 0.5}));
        QCOMPARE(scene.root()->property("hovered").toString(), QString());

        scene.click(QmlScene::centreOf(row));
        QTRY_COMPARE(savedProfile().value("persona").toString(), QStringLiteral("explorer"));
    }
};

DZ_TEST(PersonaPickerTest)
#include "tst_PersonaPicker.moc"
