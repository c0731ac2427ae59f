#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// Putting a link on the clipboard and opening it in the browser, behind one
// small interface that tests replace.
class LinkActions
{
public:
    virtual ~LinkActions() = default;
    virtual void copyText(const QString &text) = 0;
    virtual void open(const QUrl &url) = 0;

    // The desktop's clipboard and default browser unless replaced.
    static LinkActions &current();
    // Replaces them for the whole process; null restores the desktop's.
    static void setCurrent(std::shared_ptr<LinkActions> actions);
};
