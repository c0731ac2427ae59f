// How the studio starts for a returning user, beside two reference windows
// (an empty Qt Quick window and one holding a single web view): the time to
// the first frame, the time until a key typed at that first frame shows in
// the composer, and, 5 s after the first frame (a loaded machine may take
// longer than that to show it at all), the proportional set size summed over
// the program and all its child processes and the number of web renderer
// processes among them. Runs are interleaved (studio, empty, web view, ...)
// so that the machine's load falls on all three alike; the report gives each
// run and the medians, with the load average before and after.
//
// Every outside address is a closed loopback port, in a throw-away home that
// holds a finished profile; the first studio start (which fills the caches)
// is a warm-up and not counted.
//
//   benchmarks/startup/run [runs, default 5]
// or, against another build's studio (its bin/bench_StartupStudio):
//   STARTUP_STUDIO=<that build>/bin/bench_StartupStudio benchmarks/startup/run [runs]
// or, to profile one start by hand in the same home (after a warm-up start):
//   benchmarks/startup/run --run perf record -g -- build-test/bin/bench_StartupStudio

#include "support/TempHome.h"

#include "Core/ProfileStore.h"
#include "Platform/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

constexpr int idleSampleMs = 5000;
constexpr int keyTimeoutMs = 90000;
constexpr int exitTimeoutMs = 15000;
constexpr int warmUpStayMs = 20000;

struct Program
{
    const char *label;
    QString executable;
    QStringList arguments;
};

struct RunFigures
{
    double firstFrameMs = -1;
    double keyShownMs = -1;
    double pssMiB = -1;
    int renderers = 0;
    QByteArrayList webViews;
};

qint64 steadyNowNs()
{
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Every process below `root`, and `root` itself.
QList<qint64> processTree(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command name may hold spaces: the parent follows its closing bracket.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children[after.at(1).toLongLong()].append(pid);
    }
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.value(tree.at(i));
    return tree;
}

double pssKiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    // A file under /proc reports no size: it is read whole, not line by line to its end.
    const QList<QByteArray> lines = rollup.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

bool isWebRenderer(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QByteArray arguments = cmdline.readAll();
    return arguments.contains("QtWebEngineProcess") && arguments.contains("--type=renderer");
}

void sampleMemory(qint64 root, RunFigures &figures)
{
    double total = 0;
    for (qint64 pid : processTree(root)) {
        total += pssKiB(pid);
        figures.renderers += isWebRenderer(pid) ? 1 : 0;
    }
    figures.pssMiB = total / 1024.0;
}

// The probe's lines so far: "<moment> <steady clock ns>".
void readMoments(QProcess &process, qint64 launchedNs, RunFigures &figures)
{
    while (process.canReadLine()) {
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith("web-view ")) {
            figures.webViews << line.mid(9);
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const double ms = (fields.at(1).toLongLong() - launchedNs) / 1e6;
        if (fields.at(0) == "frame")
            figures.firstFrameMs = ms;
        else if (fields.at(0) == "key")
            figures.keyShownMs = ms;
        else if (fields.at(0) == "key-lost")
            std::fprintf(stderr, "the typed key did not reach the composer\n");
    }
}

// `stayMs` keeps the program running that long after its first frame, for
// a warm-up that must outlast what it fills: the palette's miniatures are
// drawn by web pages and kept only once those have loaded.
RunFigures runOnce(const Program &program, int stayMs = 0)
{
    RunFigures figures;
    QProcess process;
    // The programs' own warnings (the web engine's start-up notes) would bury the figures.
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 launchedNs = steadyNowNs();
    process.start(program.executable, program.arguments);
    if (!process.waitForStarted(exitTimeoutMs)) {
        std::fprintf(stderr, "%s did not start: %s\n", program.label, qPrintable(process.errorString()));
        return figures;
    }
    QElapsedTimer clock;
    clock.start();
    bool sampled = false;
    while (clock.elapsed() < keyTimeoutMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(20);
        readMoments(process, launchedNs, figures);
        const double sinceLaunchMs = (steadyNowNs() - launchedNs) / 1e6;
        if (!sampled && figures.firstFrameMs >= 0 && sinceLaunchMs >= figures.firstFrameMs + idleSampleMs) {
            sampleMemory(process.processId(), figures);
            sampled = true;
        }
        if (sampled && figures.keyShownMs >= 0 && sinceLaunchMs >= figures.firstFrameMs + stayMs)
            break;
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(exitTimeoutMs)) {
        process.kill();
        process.waitForFinished(exitTimeoutMs);
    }
    return figures;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

struct Medians
{
    double firstFrameMs, keyShownMs, pssMiB, renderers;
};

Medians mediansOf(const QList<RunFigures> &runs)
{
    QList<double> frames, keys, pss, renderers;
    for (const RunFigures &run : runs) {
        frames << run.firstFrameMs;
        keys << run.keyShownMs;
        pss << run.pssMiB;
        renderers << run.renderers;
    }
    return {median(frames), median(keys), median(pss), median(renderers)};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(AppIdentity::folderName);
    QCoreApplication::setOrganizationName(AppIdentity::organization);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool runGiven = arguments.value(0) == QLatin1String("--run") && arguments.size() > 1;
    const int runs = arguments.isEmpty() || runGiven ? 5 : std::max(1, arguments.first().toInt());

    // The tests' throw-away home: the XDG folders, every outside address on
    // a closed loopback port, and a profile past every first-run stage.
    TempHome home;
    TempHome::writeFinishedProfile(true);
    if (!QFile::exists(ProfileStore::profilePath())) {
        std::fprintf(stderr, "the returning user's home could not be made\n");
        return 1;
    }

    const QString folder = QCoreApplication::applicationDirPath();
    // STARTUP_STUDIO names another build's studio under the probe, to
    // compare two builds on one machine.
    const QString studioProgram = qEnvironmentVariable("STARTUP_STUDIO", QStringLiteral(STUDIO_UNDER_PROBE));
    if (runGiven) {
        runOnce({"studio", studioProgram, {}}, warmUpStayMs);
        return QProcess::execute(arguments.at(1), arguments.mid(2));
    }
    const QList<Program> programs{
        {"studio", studioProgram, {}},
        {"empty window", folder + QStringLiteral("/bench_StartupReference"), {}},
        {"one web view", folder + QStringLiteral("/bench_StartupReference"), {QStringLiteral("--web-view")}},
    };

    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    std::printf("warm-up studio start (not counted)\n");
    std::fflush(stdout);
    runOnce(programs.first(), warmUpStayMs);

    QList<QList<RunFigures>> figures(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            const RunFigures one = runOnce(programs.at(p));
            figures[p] << one;
            std::printf("run %d %-13s first frame %6.0f ms  key shown %6.0f ms  PSS %6.1f MiB  renderers %d"
                        "  (load %s)\n",
                        run + 1, programs.at(p).label, one.firstFrameMs, one.keyShownMs, one.pssMiB,
                        one.renderers, qPrintable(loadAverage()));
            for (const QByteArray &view : one.webViews)
                std::printf("      live web view: %s\n", view.constData());
            std::fflush(stdout);
        }
    }

    std::printf("\nmedians of %d runs            first frame  key shown   PSS (MiB)  renderers\n", runs);
    QList<Medians> medians;
    for (qsizetype p = 0; p < programs.size(); ++p) {
        medians << mediansOf(figures.at(p));
        std::printf("%-30s %8.0f ms %8.0f ms %10.1f %10.1f\n", programs.at(p).label, medians.last().firstFrameMs,
                    medians.last().keyShownMs, medians.last().pssMiB, medians.last().renderers);
    }
    const Medians &studio = medians.at(0), &empty = medians.at(1), &webView = medians.at(2);
    std::printf("\nstudio key shown / studio first frame: %.2f (goal <= 1.2)\n",
                studio.keyShownMs / studio.firstFrameMs);
    std::printf("studio first frame / one web view's:   %.2f (goal <= 1.3)\n",
                studio.firstFrameMs / webView.firstFrameMs);
    std::printf("studio first frame / empty window's:   %.2f\n", studio.firstFrameMs / empty.firstFrameMs);
    std::printf("studio PSS / one web view's:           %.2f (goal <= 1.25)\n",
                studio.pssMiB / webView.pssMiB);
    std::printf("studio web renderers at rest:          %.0f (goal 1)\n", studio.renderers);
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
