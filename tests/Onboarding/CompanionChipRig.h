#pragma once

#include "OnboardingFixture.h"

#include "Onboarding/CompanionChipModel.h"
#include "Platform/UserDefaults.h"

#include <QSettings>

namespace Onboarding {

inline const QString chipXKey = QStringLiteral("companion.position.x");
inline const QString chipYKey = QStringLiteral("companion.position.y");

// The position keys as the studio's defaults file holds them; −1 when absent.
inline QPointF storedChipCentre()
{
    QSettings file(UserDefaults::standard().filePath(), QSettings::IniFormat);
    return {file.value(chipXKey, -1).toDouble(), file.value(chipYKey, -1).toDouble()};
}

inline void forgetChipPosition()
{
    UserDefaults::standard().remove(chipXKey);
    UserDefaults::standard().remove(chipYKey);
}

// The chip's view alone in a window of its own, over the environment's
// services; `stage` picks its form.
inline std::unique_ptr<QmlScene> chipScene(const QString &stage, const QSize &size = {1280, 800})
{
    return std::make_unique<QmlScene>(QStringLiteral("CompanionPresenceView { objectName: 'chip'; stage: '%1'; "
                                                     "width: parent ? parent.width : 0; "
                                                     "height: parent ? parent.height : 0 }")
                                          .arg(stage)
                                          .toUtf8(),
                                      size, QColor(30, 31, 36));
}

inline CompanionChipModel *chipModelOf(const QmlScene &scene)
{
    return qobject_cast<CompanionChipModel *>(scene.root()->property("model").value<QObject *>());
}

} // namespace Onboarding
