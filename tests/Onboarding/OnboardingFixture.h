#pragma once

#include "support/TestFiles.h"

#include "Core/QmlEnvironment.h"
#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Core/QmlScene.h"
#include "Onboarding/OnboardingRouter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <memory>

namespace Onboarding {

// The seven first-run flags in the order of the road.
inline const QStringList flagKeys{"didPickPersona",  "didChooseBrain", "didSeeFleetScan",       "didSeeCastIntro",
                                  "didSeeSetup",     "didSeeConnectionDiagram", "didSeeChatLanding"};

inline QString fixture(const QString &name)
{
    return QStringLiteral(DZ_TEST_SOURCE_DIR "/fixtures/") + name;
}

inline QUrl fixtureUrl(const QString &name)
{
    return QUrl::fromLocalFile(fixture(name));
}

// Where screenshots go for a person to look at.
inline QString artifactPath(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../artifacts");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

// Keys for each character, as a person types them into the focused field.
inline void typeInto(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

inline void removeProfileFiles()
{
    QDir folder(AppPaths::appSupport());
    for (const QString &name : folder.entryList({QStringLiteral("profile.json*")}, QDir::AllEntries | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

// A profile object with every flag written: true for those named, false else.
inline QJsonObject profileWith(const QStringList &trueFlags)
{
    QJsonObject object{{"email", "ann@example.org"}};
    for (const QString &key : flagKeys)
        object.insert(key, trueFlags.contains(key));
    return object;
}

inline QStringList stageFlags()
{
    return flagKeys.mid(0, 6);
}

inline void writeProfile(const QJsonObject &object)
{
    AppPaths::ensureAppSupport();
    writeFile(ProfileStore::profilePath(), QJsonDocument(object).toJson());
}

// "profile.json" as it is on disk; empty when absent or unreadable.
inline QJsonObject savedProfile()
{
    return QJsonDocument::fromJson(readFile(ProfileStore::profilePath())).object();
}

// The screens a test does not bring stay as they are; these override the
// ones it names for its whole life.
struct ScreenOverrides
{
    ScreenOverrides() = default;
    ScreenOverrides(std::initializer_list<std::pair<QString, QUrl>> overrides)
    {
        for (const auto &[typeName, url] : overrides)
            OnboardingRouter::setScreenOverride(typeName, url);
    }
    ~ScreenOverrides() { OnboardingRouter::clearScreenOverrides(); }
    ScreenOverrides(const ScreenOverrides &) = delete;
    ScreenOverrides &operator=(const ScreenOverrides &) = delete;
};

// The partners' stages as stand-ins whatever this build holds, the main
// window as a probe.
inline std::unique_ptr<ScreenOverrides> standInsForPartners()
{
    return std::make_unique<ScreenOverrides>(std::initializer_list<std::pair<QString, QUrl>>{{"ChooseBrainView", QUrl()},
                               {"FleetScanConsentView", QUrl()},
                               {"CastPage", QUrl()},
                               {"SetupView", QUrl()},
                               {"ConnectionDiagramView", QUrl()},
                               {"ContentView", fixtureUrl("MainWindowProbe.qml")},
                               {"CompanionPresenceView", QUrl()},
                               {"AppAnnotationLayer", QUrl()}});
}

// The real shell over a store that reads the profile file as it is now.
class ShellRig
{
public:
    explicit ShellRig(const QSize &size = {1280, 800})
    {
        QmlEnvironment::expose(store, "ProfileStore");
        scene = std::make_unique<QmlScene>(
            "OnboardingShell { objectName: 'shell'; width: parent ? parent.width : 0; "
            "height: parent ? parent.height : 0 }",
            size, QColor(0, 0, 0));
    }

    ProfileStore store;
    std::unique_ptr<QmlScene> scene;

    QQuickItem *shell() const { return scene->find("shell"); }
    QQuickItem *stageLayer() const { return scene->find("stageLayer"); }
    QList<QQuickItem *> stageSlots() const { return stageLayer()->childItems(); }
    QQuickItem *screen() const { return shell()->property("screen").value<QQuickItem *>(); }
    QString shownStage() const { return shell()->property("shownStage").toString(); }
    QQuickItem *inWindow(const QString &name) const
    {
        return QmlScene::itemBelow(scene->window().contentItem(), name);
    }

    // One screen left, fully shown, of that stage.
    bool settledOn(const QString &stage) const
    {
        const QList<QQuickItem *> shown = stageSlots();
        return shown.size() == 1 && shown.first()->property("stage").toString() == stage
               && qFuzzyCompare(shown.first()->opacity(), 1.0) && shownStage() == stage;
    }
};

} // namespace Onboarding
