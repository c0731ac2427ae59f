#pragma once

#include "Knowledge/LocalKnowledgeWalk.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Summaries of the walked areas by a model of this machine's Ollama server,
// or a one-line metadata sentence when there is none. It blocks while it
// waits on the server, so it lives on the background worker, one per walk,
// with its own network client.
class LocalKnowledgeDistiller
{
public:
    struct Settings
    {
        QUrl ollama;
        std::chrono::milliseconds tagsTimeout{4000};
        std::chrono::milliseconds chatTimeout{60000};
    };

    // One summarised area.
    struct FolderResult
    {
        QString rel;
        QString slug;
        QString summary;
        int fileCount = 0;
        QString extSummary;
    };

    explicit LocalKnowledgeDistiller(Settings settings);

    // The areas below `rootPath`, summarised one after another, newest first.
    QList<FolderResult> walkAndDistill(const QString &rootPath, int maxFolders, const QString &home);

    // The model of the server's list to use, or nothing.
    std::optional<QString> firstLocalOllamaModel();
    // The summary of one area: the model's answer, trimmed, else the fallback.
    QString distill(const LocalKnowledgeWalk::AreaDigest &area, const std::optional<QString> &ollamaModel);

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
    // The whole body within the time-out and the size cap, else nothing.
    std::optional<QByteArray> fetch(const QNetworkRequest &request, const QByteArray *postBody,
                                    std::chrono::milliseconds timeout);

    Settings m_settings;
    QNetworkAccessManager m_network;
};
