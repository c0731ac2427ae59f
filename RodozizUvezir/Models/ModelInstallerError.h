#pragma once

#include <QString>

// Why an install was refused or could not start.
struct ModelInstallerError
{
    enum class Kind { InsufficientDisk, InstallFailed, OllamaBinaryNotFound };

    Kind kind = Kind::InstallFailed;
    double neededGB = 0;
    double availableGB = 0;
    QString message;

    static ModelInstallerError insufficientDisk(double neededGB, double availableGB)
    {
        return {Kind::InsufficientDisk, neededGB, availableGB, {}};
    }
    static ModelInstallerError installFailed(const QString &message)
    {
        return {Kind::InstallFailed, 0, 0, message};
    }
    // The message names the places searched.
    static ModelInstallerError ollamaBinaryNotFound(const QString &message)
    {
        return {Kind::OllamaBinaryNotFound, 0, 0, message};
    }

    // The text a user reads.
    QString description() const;
};
