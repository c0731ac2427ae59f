#pragma once

#include "AuthRequirement.h"

#include <QString>
#include <QStringList>

// One row of the model browser: a catalog entry, a model of this machine's
// Ollama that the catalog does not name, or a model loaded in LM Studio.
struct ModelBrowserRow
{
    // Also the key of the row's installation record.
    QString id;
    QString displayName;
    QString provider;
    QString lane;
    QStringList capabilityTags;
    QString description;
    // 0 for discovered rows.
    double sizeGB = 0;
    AuthRequirement requiredAuth = AuthRequirement::none;
    bool reachableTested = false;
    bool isDynamicDiscovery = false;

    friend bool operator==(const ModelBrowserRow &, const ModelBrowserRow &) = default;
};
