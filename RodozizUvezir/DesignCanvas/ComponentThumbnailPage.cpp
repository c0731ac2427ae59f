/*
 * Backs one palette miniature. setHtml first asks the shared miniature cache for a saved picture.
 * Only when there is none does it publish the block, wrapped in the thumbnail page, under this
 * instance's page name in the canvas profile. The view then draws that page and hands the result
 * to keepMiniature, and the cache's saved signal switches the view to the picture.
 * acceptsNavigation limits what the web view may load, and the destructor withdraws the published
 * page.
 */
#include "ComponentThumbnailPage.h"

#include "DesignCanvas/ComponentMiniatureCache.h"
#include "DesignCanvas/DesignCanvasProfile.h"
#include "DesignProjects/DesignPlanePage.h"
#include "DesignProjects/DesignPageScheme.h"
#include "DesignProjects/DesignRequestGuard.h"

namespace {

QString nextThumbnailPageName()
{
    // A process-wide counter gives each instance its own page name: "thumbnail1", "thumbnail2",
    // and so on.
    static quint64 pages = 0;
    return QStringLiteral("thumbnail%1").arg(++pages);
}

// A null image counts as one colour. Otherwise every pixel is compared with the top-left one.
bool miniatureIsOneColour(const QImage &image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

} // namespace

ComponentThumbnailPage::ComponentThumbnailPage(QObject *parent) : QObject(parent), m_pageName(nextThumbnailPageName())
{
    connect(&ComponentMiniatureCache::shared(), &ComponentMiniatureCache::saved, this,
            [this](const QString &html, const QUrl &image) {
                // Pictures saved for HTML this miniature no longer shows are ignored.
                if (html == m_lastHTML)
                    setImageUrl(image);
            });
}

ComponentThumbnailPage::~ComponentThumbnailPage()
{
    // Uses existing() so that destroying a miniature does not create a profile just to withdraw a
    // page.
    if (DesignCanvasProfile *profile = DesignCanvasProfile::existing())
        profile->pages().withdraw(m_pageName);
}

QString ComponentThumbnailPage::thumbnailRule()
{
    // The scale and size work together: a 120 × 80 tile at 0.32 is 375 × 250 CSS pixels, and a
    // width of about 1/0.32 ≈ 312% keeps the scaled body filling the tile.
    return QStringLiteral("\nhtml, body {\n"
                          "  margin: 0;\n"
                          "  padding: 8px 10px;\n"
                          "  background: var(--color-surface-0, #0c0e15);\n"
                          "  color: var(--color-text-primary, #e6e6f0);\n"
                          "  font: 14px system-ui;\n"
                          "  transform-origin: top left;\n"
                          "  transform: scale(0.32);\n"
                          "  width: 312%;\n"
                          "  height: 312%;\n"
                          "  overflow: hidden;\n"
                          "  box-sizing: border-box;\n"
                          "}");
}

QString ComponentThumbnailPage::fallbackTokensCSS()
{
    // The colours in sRGB first: this web engine predates oklch(), and a
    // custom property holding a colour it cannot read paints nothing (the
    // text would fall back to black on the dark tile). Engines that read
    // oklch() take the exact values in the second rule.
    return QStringLiteral(":root {\n"
                          "  --color-text-primary: rgb(237, 238, 245);\n"
                          "  --color-text-secondary: rgb(162, 163, 177);\n"
                          "  --color-border-subtle: rgba(45, 45, 51, 0.4);\n"
                          "  --color-surface-1: rgb(17, 17, 22);\n"
                          "  --color-brand-primary: rgb(144, 118, 243);\n"
                          "  --space-1: 4px;\n"
                          "  --space-2: 6px;\n"
                          "  --space-3: 8px;\n"
                          "  --space-4: 12px;\n"
                          "  --space-5: 16px;\n"
                          "  --space-6: 24px;\n"
                          "  --space-8: 32px;\n"
                          "  --text-sm: 13px;\n"
                          "  --text-base: 14px;\n"
                          "  --text-lg: 16px;\n"
                          "  --text-xl: 20px;\n"
                          "  --text-2xl: 24px;\n"
                          "  --weight-medium: 500;\n"
                          "  --weight-semibold: 600;\n"
                          "  --weight-bold: 700;\n"
                          "  --radius-sm: 4px;\n"
                          "  --radius-md: 6px;\n"
                          "  --radius-lg: 8px;\n"
                          "}\n"
                          "@supports (color: oklch(0 0 0)) {\n"
                          "  :root {\n"
                          "    --color-text-primary: oklch(0.95 0.01 280);\n"
                          "    --color-text-secondary: oklch(0.72 0.02 280);\n"
                          "    --color-border-subtle: oklch(0.30 0.01 280 / 0.4);\n"
                          "    --color-surface-1: oklch(0.18 0.01 280);\n"
                          "    --color-brand-primary: oklch(0.65 0.18 290);\n"
                          "  }\n"
                          "}");
}

QString ComponentThumbnailPage::bundledTokensCSS()
{
    // The function-local static reads the sheet once per process; every later call returns the
    // same text.
    static const QString css = DesignPlanePage::bundledTokenSheet().value_or(fallbackTokensCSS());
    return css;
}

QString ComponentThumbnailPage::page(const QString &html)
{
    return page(html, bundledTokensCSS());
}

QString ComponentThumbnailPage::page(const QString &html, const QString &tokenSheet)
{
    // The token sheet comes before the thumbnail rule, so the rule's var() fallbacks apply only
    // when the sheet lacks a token.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n<style>") + tokenSheet
           + thumbnailRule() + QStringLiteral("\n</style>\n</head><body>") + html
           + QStringLiteral("</body></html>");
}

void ComponentThumbnailPage::setHtml(const QString &html)
{
    // Setting the same HTML again neither reloads the page nor asks the cache again.
    if (html == m_lastHTML)
        return;
    m_lastHTML = html;
    emit htmlChanged();
    const ComponentMiniatureCache &miniatures = ComponentMiniatureCache::shared();
    setImageUrl(miniatures.imageFor(html));
    // With a saved picture there is nothing to publish, and no web page is loaded.
    if (!m_imageUrl.isEmpty())
        return;
    m_pageUrl = DesignCanvasProfile::shared().pages().publish(m_pageName, miniatures.pageFor(html));
    // pageUrlChanged also notifies loads and keepsMiniature.
    ++m_loads;
    emit pageUrlChanged();
}

bool ComponentThumbnailPage::keepsMiniature() const
{
    // A drawing is wanted only when the cache is on, no picture exists yet and a page has been
    // published.
    return ComponentMiniatureCache::shared().enabled() && m_imageUrl.isEmpty() && !m_pageUrl.isEmpty();
}

bool ComponentThumbnailPage::keepMiniature(const QImage &image)
{
    // A one-colour drawing is taken to be blank, so it is neither saved nor counted.
    if (!keepsMiniature() || miniatureIsOneColour(image))
        return false;
    ComponentMiniatureCache::shared().keep(m_lastHTML, image);
    return true;
}

void ComponentThumbnailPage::setImageUrl(const QUrl &url)
{
    if (url == m_imageUrl)
        return;
    m_imageUrl = url;
    emit imageUrlChanged();
}

bool ComponentThumbnailPage::acceptsNavigation(const QUrl &url, bool mainFrame) const
{
    // Frames inside the page may not use the design page scheme and must pass the request guard.
    if (!mainFrame)
        return url.scheme() != QLatin1String(DesignPageScheme::name) && DesignRequestGuard::allows(url);
    // The main frame may load only its own page; the fragment is ignored, so pageUrl with "#top"
    // appended is accepted.
    return !m_pageUrl.isEmpty() && url.adjusted(QUrl::RemoveFragment) == m_pageUrl;
}
