#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

// The palette's miniatures kept as pictures: a block is drawn by a web view
// once, its picture saved in the cache folder under a name made from the
// whole page it was drawn from (the block, the token sheet and the thumbnail
// rule), and every later start shows the picture with no web view. A new
// token sheet makes new names, so every miniature is drawn again.
//
// Off until a folder is given (the studio gives its cache folder at start):
// scenes without it keep their live views.
class ComponentMiniatureCache : public QObject
{
    Q_OBJECT

public:
    static ComponentMiniatureCache &shared();

    // Empty turns the cache off.
    void setFolder(const QString &folder);
    const QString &folder() const { return m_folder; }
    bool enabled() const { return !m_folder.isEmpty(); }

    // The sheet the miniatures are drawn with; the bundle's by default.
    const QString &tokenSheet() const;
    void setTokenSheet(const QString &sheet);

    // The page a miniature of `html` is drawn from.
    QString pageFor(const QString &html) const;
    // The picture's file for `html` on the current sheet (whether or not it exists).
    QString fileFor(const QString &html) const;
    // The saved picture of `html`, or an empty address when there is none yet.
    QUrl imageFor(const QString &html) const;
    // Saves the picture of `html` away from the GUI thread; `saved` follows
    // with its address once the file is whole.
    void keep(const QString &html, const QImage &image);
    // How many pictures this process has drawn and kept.
    int kept() const { return m_kept; }

signals:
    void saved(const QString &html, const QUrl &image);

private:
    ComponentMiniatureCache() = default;

    QString m_folder;
    mutable QString m_tokenSheet;
    int m_kept = 0;
};
