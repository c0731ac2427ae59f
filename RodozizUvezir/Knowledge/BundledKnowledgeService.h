#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The design-knowledge library, as the chat engine's retrieval sees it.
class BundledKnowledgeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool indexReady READ indexReady NOTIFY indexReadyChanged)
public:
    struct Document
    {
        QString title;
        QString body;
    };
    struct Hit
    {
        Document document;
    };

    virtual bool indexReady() const = 0;
    // The best `k` documents of the given kinds (all kinds when empty), best first.
    virtual QList<Hit> search(const QString &query, int k, const QStringList &kinds = {}) const = 0;

signals:
    void indexReadyChanged();

protected:
    explicit BundledKnowledgeService(QObject *parent = nullptr) : QObject(parent) {}
};
