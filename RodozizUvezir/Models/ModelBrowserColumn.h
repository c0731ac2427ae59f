#pragma once

#include "AuthRequirement.h"
#include "InstallProgress.h"

#include <QString>

#include <optional>

// What the right-hand end of a model-browser row and the custom-model panel
// show, decided from the row, the installer's record and whether the local
// Ollama server answers. The views only draw these answers.
namespace ModelBrowserColumn {

enum class Trailing { installedPill, activePill, installColumn, setUpHint };
enum class InstallView { installButton, starting, downloading, verifying, installed, failed, cancelled };
enum class PanelView { tagOnly, downloading, failed, installed, spinner };

// The first rule that applies: an enabled local model whose install completed
// reads "Installed", any other enabled row "Active"; a missing local model
// offers the install column while Ollama answers; everything else the hint.
Trailing trailing(AuthRequirement requiredAuth, bool enabled, bool ollamaAvailable,
                  const std::optional<InstallProgress> &progress);
InstallView installView(const std::optional<InstallProgress> &progress);
PanelView panelView(const InstallProgress &progress);

// "%.0f%%": 42.6 gives "43%".
QString percentText(double percent);
// The row's download size when it gives one, else 5 GB.
double estimateGB(double sizeGB);
// "Run `ollama pull <id>`"
QString installTooltip(const QString &modelID);

QString name(Trailing trailing);
QString name(InstallView view);
QString name(PanelView view);

inline constexpr double defaultEstimateGB = 5;

} // namespace ModelBrowserColumn
