#pragma once

#include "support/TestFiles.h"

#include <QString>
#include <QVariant>

// The primed flag's text as the defaults file on disk holds it, nothing when
// absent. Read from the bytes: a QSettings would answer from the process's
// own cache of the file.
inline QVariant flagInDefaultsFile(const QString &file)
{
    const QByteArray prefix = "RodozizUvezir.MacPermissionsPrimed=";
    for (const QByteArray &line : readFile(file).split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()).trimmed());
    }
    return {};
}
