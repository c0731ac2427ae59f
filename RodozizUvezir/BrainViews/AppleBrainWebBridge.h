#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

// Feeds the Brain Console's page: each distinct thought is thought once, in
// the order given, and only once the page has loaded; thoughts given before
// then arrive together right after the load.
class AppleBrainWebBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList thoughts READ thoughts WRITE setThoughts NOTIFY thoughtsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // "Brain/apple-brain.html" of the bundle; empty without one.
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)

public:
    explicit AppleBrainWebBridge(QObject *parent = nullptr);

    static QUrl bundledURL();

    QStringList thoughts() const { return m_thoughts; }
    void setThoughts(const QStringList &thoughts);
    bool loaded() const { return m_loaded; }
    QUrl pageUrl() const { return m_pageUrl; }

    Q_INVOKABLE void pageLoaded();
    // A later navigation: the page has not loaded anything yet.
    Q_INVOKABLE void pageLost() {}

signals:
    void thoughtsChanged();
    void loadedChanged();
    void script(const QString &source);

private:
    void flush();

    QStringList m_thoughts;
    bool m_loaded = false;
    QUrl m_pageUrl;
    // The texts themselves: two distinct thoughts never count as one.
    QSet<QString> m_sent;
};
