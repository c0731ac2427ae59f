#pragma once

#include "support/TestFiles.h"

#include "Core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

// The temporary home serves a whole test class: each case starts without
// notes, inbox or checkout of an earlier one.
inline void clearFeedbackFiles()
{
    const QDir support(AppPaths::appSupport());
    for (const QString &name : support.entryList({QStringLiteral("app-feedback.json*")}, QDir::Files))
        QFile::remove(support.filePath(name));
    QDir(AppPaths::dazerorApplyInbox() + QStringLiteral("/inbox-dazeror-design")).removeRecursively();
    QDir(AppPaths::rodozizUvezirMacRoot()).removeRecursively();
}

// Plays the outside coding session: watches the inbox and answers each new
// request with the text `answer` gives, written under another name and then
// renamed, as the answering side must. `inParts` writes the answer in place
// in two halves with a pause between them instead.
class AnswerWriter : public QObject
{
public:
    using Answer = std::function<QByteArray(const QJsonObject &request)>;

    AnswerWriter(const QString &inboxBase, Answer answer, QObject *parent = nullptr)
        : QObject(parent)
        , m_inbox(inboxBase + QStringLiteral("/inbox"))
        , m_outbox(inboxBase + QStringLiteral("/outbox"))
        , m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }

    void writeInParts(int pauseMs) { m_partPauseMs = pauseMs; }
    // Leaves a request of that file name unanswered.
    void skip(const QString &name) { m_seen.insert(name); }
    QList<QJsonObject> requests() const { return m_requests; }

private:
    void look()
    {
        const QStringList names = QDir(m_inbox).entryList({QStringLiteral("*.req.json")}, QDir::Files);
        for (const QString &name : names) {
            if (m_seen.contains(name))
                continue;
            m_seen.insert(name);
            const QJsonObject request = QJsonDocument::fromJson(readFile(QDir(m_inbox).filePath(name))).object();
            m_requests.append(request);
            const QString id = name.chopped(int(QStringLiteral(".req.json").size()));
            const QByteArray text = m_answer(request);
            const QString target = QDir(m_outbox).filePath(id + QStringLiteral(".res.md"));
            if (m_partPauseMs > 0) {
                writeFile(target, text.left(text.size() / 2));
                QTimer::singleShot(m_partPauseMs, this, [target, text] {
                    QFile file(target);
                    if (file.open(QIODevice::Append))
                        file.write(text.mid(text.size() / 2));
                });
            } else {
                writeFile(target + QStringLiteral(".part"), text);
                QFile::rename(target + QStringLiteral(".part"), target);
            }
        }
    }

    QString m_inbox;
    QString m_outbox;
    Answer m_answer;
    QTimer m_timer;
    QSet<QString> m_seen;
    QList<QJsonObject> m_requests;
    int m_partPauseMs = 0;
};

// A checkout of the studio under the temporary home: sources in
// "RodozizUvezir/", a build script the test scripts, and the program the
// build leaves behind, which records each start.
struct FakeCheckout
{
    QString root;

    FakeCheckout()
        : root(AppPaths::rodozizUvezirMacRoot())
    {
        QDir().mkpath(sources());
    }

    QString sources() const { return root + QStringLiteral("/RodozizUvezir"); }
    QString source(const QString &relPath) const { return sources() + QLatin1Char('/') + relPath; }
    QString program() const { return root + QStringLiteral("/build/bin/RodozizUvezir"); }
    QString startsLog() const { return root + QStringLiteral("/starts.log"); }

    void writeSource(const QString &relPath, const QByteArray &content) const { writeFile(source(relPath), content); }

    // The build script's body, run by bash in the project folder.
    void writeBuildScript(const QByteArray &body) const
    {
        writeFile(root + QStringLiteral("/scripts/build"), body);
    }

    // The built program: appends the time of each start to the log.
    void installProgram() const
    {
        writeFile(program(), "#!/bin/sh\ndate +%s.%N >> '" + startsLog().toUtf8() + "'\n");
        QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
    }

    // Every file under the sources with its content, to compare whole trees.
    QMap<QString, QByteArray> tree() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &path : treeUnder(sources())) {
            QFileInfo info(path);
            files.insert(QDir(sources()).relativeFilePath(path), info.isDir() ? QByteArray("<dir>") : readFile(path));
        }
        return files;
    }
};
