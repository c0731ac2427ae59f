#pragma once

// A pressure source the test raises by hand, meminfo files, and this
// machine's Ollama as a loopback fake.

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "Fleet/MemoryPressureGuard.h"
#include "Platform/Endpoints.h"
#include "Platform/MemoryPressureSource.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

class FakeMemoryPressureSource : public MemoryPressureSource
{
public:
    bool running = false;
    void start() override { running = true; }
    void stop() override { running = false; }
    void raise(Level level) { emit pressureRaised(level); }
};

// A meminfo file with the given kB figures, as the kernel writes them.
inline QByteArray meminfo(qint64 totalKB, qint64 availableKB)
{
    return QStringLiteral("MemTotal:       %1 kB\nMemFree:          524288 kB\nMemAvailable:   %2 kB\n"
                          "Buffers:          102400 kB\nCached:          2097152 kB\n")
        .arg(totalKB)
        .arg(availableKB)
        .toLatin1();
}

inline constexpr qint64 kBPerGB = 1024 * 1024;

// "/api/ps" with these (name, bytes) models loaded, in this order.
inline QJsonObject loadedModels(const QList<QPair<QString, qint64>> &models)
{
    QJsonArray list;
    for (const auto &[name, size] : models)
        list.append(QJsonObject{{"name", name}, {"model", name}, {"size", size}, {"size_vram", size}});
    return {{"models", list}};
}

// A memory file, this machine's Ollama on loopback, and the pressure source
// the guard will make.
struct MemoryRig
{
    QTemporaryDir dir;
    QString meminfoPath = dir.filePath("meminfo");
    FakeHttpServer ollama;
    QPointer<FakeMemoryPressureSource> source;

    MemoryRig() { TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString()); }

    void setMemory(double totalGB, double availableGB)
    {
        writeFile(meminfoPath, meminfo(qint64(totalGB * kBPerGB), qint64(availableGB * kBPerGB)));
    }

    MemoryPressureGuard::Options options()
    {
        MemoryPressureGuard::Options options;
        options.meminfoPath = meminfoPath;
        options.makePressureSource = [this] {
            source = new FakeMemoryPressureSource;
            return source.data();
        };
        options.evictionSettle = std::chrono::milliseconds(10);
        return options;
    }

    qsizetype unloads() const { return ollama.requestsTo(QStringLiteral("/api/generate")).size(); }
    qsizetype listings() const { return ollama.requestsTo(QStringLiteral("/api/ps")).size(); }
};
