#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Decides what a variant's thumbnail loads: the page the canvas would show
// for the variant's markup, drawn at 45 %, so a tile is a small copy of what
// picking it shows; and only when the markup differs from what was loaded
// last, so redraws never reload and an empty variant never loads at all.
class ThumbnailLoader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastHTML READ lastHTML NOTIFY loaded)
    Q_PROPERTY(int loadCount READ loadCount NOTIFY loaded)
public:
    explicit ThumbnailLoader(QObject *parent = nullptr);

    const QString &lastHTML() const { return m_lastHTML; }
    int loadCount() const { return m_loadCount; }

    // The page to load for `html` (and `html` becomes the last one), or
    // undefined when it equals the last one.
    Q_INVOKABLE QVariant pageToLoad(const QString &html);

    static QString page(const QString &html);

signals:
    void loaded(const QString &page);

private:
    QString m_lastHTML;
    int m_loadCount = 0;
};
