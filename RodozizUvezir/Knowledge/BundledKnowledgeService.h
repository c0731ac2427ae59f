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

    // The best `k` documents of one kind, best first; none for a `k` of 0.
    virtual QList<Document> patternsFor(const QString &brief, int k) const
    {
        return documentsOf(QStringLiteral("pattern"), brief, k);
    }
    virtual QList<Document> aestheticsFor(const QString &mood, int k) const
    {
        return documentsOf(QStringLiteral("aesthetic"), mood, k);
    }
    virtual QList<Document> heuristicsFor(const QString &context, int k) const
    {
        return documentsOf(QStringLiteral("heuristic"), context, k);
    }

signals:
    void indexReadyChanged();

protected:
    explicit BundledKnowledgeService(QObject *parent = nullptr) : QObject(parent) {}

private:
    QList<Document> documentsOf(const QString &kind, const QString &text, int k) const
    {
        QList<Document> documents;
        if (k <= 0)
            return documents;
        for (const Hit &hit : search(text, k, {kind}))
            documents.append(hit.document);
        return documents;
    }
};
