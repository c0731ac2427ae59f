#include "ThumbnailLoader.h"

#include "DesignProjects/DesignPlanePage.h"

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

// The canvas's own page (the token sheet, a fragment's page colours, a
// whole document as it stands), zoomed to 45 %: the page lays out as on a
// canvas 2.22 times the tile and just fills it, without scroll bars.
QString ThumbnailLoader::page(const QString &html)
{
    QString page = DesignPlanePage::wrapHTML(html);
    const QString scale = QStringLiteral("<style>html{zoom:0.45;overflow:hidden}</style>\n");
    if (const qsizetype headEnd = page.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive); headEnd >= 0)
        return page.insert(headEnd, scale);
    return scale + page;
}
