#pragma once

#include "Models/BrainDownloadManager.h"
#include "Platform/Endpoints.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

// The brain manager finds its tool once per process, so every test of this
// program plays `ollama` at one fixed path and swaps the script behind it.
namespace BrainToolFixture {

inline QString path()
{
    return QDir::home().filePath(QStringLiteral("brain-tool/ollama"));
}

inline void pointEndpointAtIt()
{
    QDir().mkpath(QFileInfo(path()).path());
    TempHome::overrideEndpoint(Endpoints::ollamaTool, path());
}

inline void makeExecutable()
{
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Plays a script made by FakeTools (which records its calls).
inline void playScript(const QString &scriptPath)
{
    QFile::remove(path());
    QFile::copy(scriptPath, path());
    makeExecutable();
}

inline void writeFile(const QByteArray &contents)
{
    QFile::remove(path());
    QFile file(path());
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    file.close();
    makeExecutable();
}

inline void writeBash(const QByteArray &body)
{
    writeFile("#!/bin/bash\n" + body + "\n");
}

} // namespace BrainToolFixture
