#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

// The studio side of one palette miniature (ComponentThumbnail.qml): it wraps
// a block's HTML in the thumbnail page, serves it from the canvas's confined
// profile, and hands the view a new address only when the HTML changed. The
// block may come from a model's choice, so the view keeps to its own page.
class ComponentThumbnailPage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
    // Empty until a non-empty HTML arrives: a block that cannot be read loads nothing.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageUrlChanged)
    Q_PROPERTY(int loads READ loads NOTIFY pageUrlChanged)
    // The miniature's kept picture, once there is one: the view shows it
    // and makes no web view.
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY imageUrlChanged)
    // Whether the view should hand its drawing to keepMiniature once loaded.
    Q_PROPERTY(bool keepsMiniature READ keepsMiniature NOTIFY pageUrlChanged)

public:
    explicit ComponentThumbnailPage(QObject *parent = nullptr);
    ~ComponentThumbnailPage() override;

    // The page around a block: the token sheet and the thumbnail rule in the
    // head, the block as the body, on the token theme's own page background
    // (a light theme's dark text would vanish on a dark page). A block lays out about 374 × 250 CSS
    // pixels and is drawn at 32 %, the 120 × 80 tile.
    static QString page(const QString &html);
    static QString page(const QString &html, const QString &tokenSheet);
    static QString thumbnailRule();
    // The bundle's "DesignSystem/base.css", read once per process, or the
    // fallback sheet when it does not read.
    static QString bundledTokensCSS();
    static QString fallbackTokensCSS();

    const QString &html() const { return m_lastHTML; }
    void setHtml(const QString &html);
    const QUrl &pageUrl() const { return m_pageUrl; }
    // How many pages this miniature has loaded.
    int loads() const { return m_loads; }
    const QUrl &imageUrl() const { return m_imageUrl; }
    bool keepsMiniature() const;
    // The loaded page as drawn, kept as this block's picture; false for a
    // picture of one colour, taken before the page painted.
    Q_INVOKABLE bool keepMiniature(const QImage &image);

    // The main frame stays on its own page; a frame inside it may load what
    // the canvas's request guard allows.
    Q_INVOKABLE bool acceptsNavigation(const QUrl &url, bool mainFrame) const;

signals:
    void htmlChanged();
    void pageUrlChanged();
    void imageUrlChanged();

private:
    void setImageUrl(const QUrl &url);

    QString m_pageName;
    QUrl m_imageUrl;
    QString m_lastHTML;
    QUrl m_pageUrl;
    int m_loads = 0;
};
