#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;

// Asks the user for one folder, or for several. The answer comes later,
// through `done`, with the chosen folder(s) or nothing on cancel; it is
// dropped when `context` is gone.
class FolderPicker
{
public:
    struct Request
    {
        QString title;
        QString message;
        QString confirmLabel;
    };
    using Done = std::function<void(const std::optional<QString> &folder)>;
    // The folders in the order the dialog gives them, never an empty list.
    using DoneMany = std::function<void(const std::optional<QStringList> &folders)>;

    virtual ~FolderPicker() = default;
    virtual void chooseFolder(const Request &request, QObject *context, Done done) = 0;
    // A picker that offers one folder at a time answers with a list of one.
    virtual void chooseFolders(const Request &request, QObject *context, DoneMany done);
};

// Qt's own folder dialog, modal to the whole studio. Qt's folder
// dialogs have no message field, so the message joins the title.
class DialogFolderPicker : public FolderPicker
{
public:
    void chooseFolder(const Request &request, QObject *context, Done done) override;
    // The same dialog with several folders selectable at once.
    void chooseFolders(const Request &request, QObject *context, DoneMany done) override;

    // The dialog of the request being answered, for tests; null when none is open.
    static QFileDialog *openDialog();
    static QString windowTitle(const Request &request);
};
