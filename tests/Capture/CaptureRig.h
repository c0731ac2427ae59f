/*
 * Sets up a real capture service and profile store over empty capture folders, with a clock the
 * test moves by assigning to now. The constructor clears both capture folders and the profile
 * store, creates a profile for the chosen Profile value, and then hands the clock and the store to
 * the service before asking it to refresh today's count. turn() records one reply through the
 * service. line() builds one encoded record for files a test writes itself.
 */
#pragma once

#include "support/TestFiles.h"

#include "Capture/CaptureService.h"
#include "Core/ProfileStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>

#include <sys/stat.h>

// The real capture log over the temporary home, with the real profile store
// and a clock the test moves. Each rig starts from empty capture folders.
struct CaptureRig
{
    // none creates no profile, local creates one without the contribute lane, and contributing
    // also switches that lane on.
    enum class Profile { none, local, contributing };

    ProfileStore profiles;
    CaptureService capture;
    // Fixed start at ten o'clock UTC; tests shift it with addSecs or addDays rather than reading
    // the real time.
    QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::UTC);

    explicit CaptureRig(Profile profile = Profile::local)
    {
        ::umask(022);
        QDir(CaptureService::localCapturesDir()).removeRecursively();
        QDir(CaptureService::corpusDir()).removeRecursively();
        profiles.reset();
        if (profile != Profile::none) {
            profiles.createProfile(QStringLiteral("Ann@Example.com"), QStringLiteral("email"));
            if (profile == Profile::contributing)
                profiles.setLane(QStringLiteral("contribute"), true);
        }
        // The lambda reads now on every call, so later assignments to now reach the service
        // without registering the clock again.
        capture.setClock([this] { return now; });
        capture.attachProfileStore(&profiles);
        capture.refreshTodayCount();
    }

    std::optional<QString> turn(const QString &response, const QString &conversation = QStringLiteral("c1"),
                                double weight = 1.0)
    {
        // Agent, prompt and source are fixed and the artifact flag is false; the optional string
        // the service returns is passed straight back.
        return capture.record(QStringLiteral("designer"), QStringLiteral("a prompt"), response, false, conversation,
                              QStringLiteral("none"), QStringLiteral("dazeror-design-app"), weight);
    }

    // All three paths come from now, so they follow the clock when a test moves it.
    QString today() const { return CaptureService::localPath(now); }
    QString yesterday() const { return CaptureService::localPath(now.addDays(-1)); }
    QString corpusToday() const { return CaptureService::corpusPath(now); }

    static QString sha256(const QString &text)
    {
        // Gives the 64-character lowercase hex SHA-256 of the UTF-8 bytes.
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
    }

    // A crafted record line, for files a test lays out itself.
    static QByteArray line(const QString &ts, const QString &response, const QString &feedback = QStringLiteral("none"),
                           double weight = 1.0)
    {
        CaptureService::CaptureRecord record;
        record.ts = ts;
        record.source = QStringLiteral("dazeror-design-app");
        record.agent = QStringLiteral("designer");
        record.prompt = QStringLiteral("p");
        record.response = response;
        record.feedback = feedback;
        record.conversation_id = QStringLiteral("x");
        record.weight = weight;
        return CaptureService::encodeJSONL(record);
    }
};
