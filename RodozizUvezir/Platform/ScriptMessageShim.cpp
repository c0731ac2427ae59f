/*
 * Builds the page-side script by putting Qt's web channel client before the shim.
 */
#include "ScriptMessageShim.h"

#include <QFile>

namespace ScriptMessageShim {

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QString source()
{
    // The static builds the text once; an unreadable resource adds empty text in its place.
    static const QString text = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n')
                                + resourceText(QStringLiteral(":/rodozizuvezir/Platform/ScriptMessageShim.js"));
    return text;
}

} // namespace ScriptMessageShim
