#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The companion's words: where the user is on the first-run road, the one
// line it says there, the questions its chip offers and three short hints per
// place. Fixed at build time; nothing is loaded or translated.
namespace CompanionGuide {

// The raw value of each case is its own name. Each first-run screen has a
// stage of its own, so the companion always speaks of the screen shown.
enum class Stage { signUp, persona, chooseBrain, fleetScan, castIntro, setup, connectionDiagram, chatLanding, design };

struct CannedQuestion
{
    QString label;
    QString prompt;
};

// In declaration order.
const QList<Stage> &allStages();
QString rawValue(Stage stage);
// Case-sensitive; any other text is no stage.
std::optional<Stage> stageFromRaw(const QString &raw);

QString bubble(Stage stage);
const QList<CannedQuestion> &cannedQuestions();
QStringList extraHints(Stage stage);

} // namespace CompanionGuide
