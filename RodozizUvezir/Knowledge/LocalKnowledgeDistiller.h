#pragma once

#include "Knowledge/LocalKnowledgeWalk.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Summaries of the walked areas by a model of this machine's Ollama server,
// or a one-line metadata sentence when there is none. It blocks while it
// waits on the server, so it lives on the background worker, one per walk,
// with its own network client: the studio's, which follows no redirect, so a
// folder's excerpts can go to this machine's server and nowhere else. A
// summary that looks like it holds a secret is replaced by the metadata line.
class LocalKnowledgeDistiller
{
public:
    struct Settings
    {
        QUrl ollama;
        std::chrono::milliseconds tagsTimeout{4000};
        std::chrono::milliseconds chatTimeout{60000};
    };

    // One listed area: its summary is the model's, or the metadata line
    // when no model answered (then it is not `summarized`).
    struct FolderResult
    {
        QString rel;
        QString slug;
        QString summary;
        int fileCount = 0;
        QString extSummary;
        bool summarized = false;
    };

    explicit LocalKnowledgeDistiller(Settings settings);
    ~LocalKnowledgeDistiller();

    // The areas below `rootPath`, summarised one after another, newest first.
    QList<FolderResult> walkAndDistill(const QString &rootPath, int maxFolders, const QString &home);

    // The model of the server's list to use, or nothing.
    std::optional<QString> firstLocalOllamaModel();
    // The model's summary of one area, trimmed; nothing when no model
    // answered usably (the caller falls back to the metadata line).
    std::optional<QString> distill(const LocalKnowledgeWalk::AreaDigest &area, const std::optional<QString> &ollamaModel);

    // The choice among the names the server lists, in its order. A model that
    // the server only relays to a cloud is never chosen: nothing may leave
    // this machine.
    static std::optional<QString> chooseModel(const QStringList &names);
    static QStringList modelNames(const QByteArray &tagsBody);
    static QString fallbackSummary(const QString &rel, int fileCount, const QString &extSummary);
    static QString prompt(const LocalKnowledgeWalk::AreaDigest &area);
    static QJsonObject chatBody(const QString &model, const QString &prompt);
    static std::optional<QString> replyContent(const QByteArray &chatBody);

private:
    // The whole body of the server's answer at `path` within the time-out and
    // the size cap, else nothing; a POST when a body is given.
    std::optional<QByteArray> fetch(const QString &path, const QByteArray *postBody,
                                    std::chrono::milliseconds timeout);

    Settings m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
