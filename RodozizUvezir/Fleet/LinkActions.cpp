/*
 * Hands out the process-wide link actions: a function-local desktop instance backed by the system
 * clipboard and QDesktopServices, or whatever setCurrent last stored, which current() prefers
 * while it is non-null.
 */
#include "LinkActions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

namespace {

class DesktopLinkActions : public LinkActions
{
public:
    void copyText(const QString &text) override
    {
        // The clipboard takes ownership of this QMimeData.
        auto *data = new QMimeData;
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    void open(const QUrl &url) override { QDesktopServices::openUrl(url); }
};

std::shared_ptr<LinkActions> &replacedLinkActions()
{
    static std::shared_ptr<LinkActions> actions;
    return actions;
}

} // namespace

LinkActions &LinkActions::current()
{
    static DesktopLinkActions desktop;
    return replacedLinkActions() ? *replacedLinkActions() : desktop;
}

void LinkActions::setCurrent(std::shared_ptr<LinkActions> actions)
{
    replacedLinkActions() = std::move(actions);
}
