#include "ThumbnailLoader.h"

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : QObject(parent)
{
}

QVariant ThumbnailLoader::pageToLoad(const QString &html)
{
    if (html == m_lastHTML)
        return {};
    m_lastHTML = html;
    ++m_loadCount;
    const QString wrapped = page(html);
    emit loaded(wrapped);
    return wrapped;
}

// Laid out 222 % wide and high and drawn at 45 % from the top left, the page
// just fills the tile, without scroll bars. Only the root is scaled: a body
// scaled as well would be drawn at a fifth, too small to read.
QString ThumbnailLoader::page(const QString &html)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n"
                          "<style>html,body{margin:0;background:#0c0e15;color:#e6e6f0;font:14px system-ui;"
                          "overflow:hidden}html{transform-origin:top left;transform:scale(0.45);width:222%;"
                          "height:222%}</style>\n"
                          "</head><body>")
           + html + QStringLiteral("</body></html>");
}
