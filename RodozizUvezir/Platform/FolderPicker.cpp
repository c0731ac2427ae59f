#include "FolderPicker.h"

#include <QAbstractItemView>
#include <QFileDialog>

namespace {

QPointer<QFileDialog> currentDialog;

QFileDialog *makeFolderPickerDialog(const FolderPicker::Request &request)
{
    auto *dialog = new QFileDialog(nullptr, DialogFolderPicker::windowTitle(request));
    // Qt's own dialog: the same labels on every desktop, and the only one
    // that lets several folders be chosen at once.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.confirmLabel);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

// Answers once the dialog closes; a cancel or an empty choice is no choice.
void answerFolderPickerDialog(QFileDialog *dialog, QObject *context,
                        std::function<void(const std::optional<QStringList> &)> answer)
{
    QPointer<QObject> guard(context);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, guard, answer](int result) {
        dialog->deleteLater();
        if (!guard)
            return;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            answer(chosen);
        else
            answer(std::nullopt);
    });
    currentDialog = dialog;
    dialog->open();
}

} // namespace

void FolderPicker::chooseFolders(const Request &request, QObject *context, DoneMany done)
{
    chooseFolder(request, context, [done](const std::optional<QString> &folder) {
        done(folder ? std::optional<QStringList>(QStringList{*folder}) : std::nullopt);
    });
}

QString DialogFolderPicker::windowTitle(const Request &request)
{
    return request.message.isEmpty() ? request.title : request.title + QStringLiteral(" — ") + request.message;
}

QFileDialog *DialogFolderPicker::openDialog()
{
    return currentDialog;
}

void DialogFolderPicker::chooseFolder(const Request &request, QObject *context, Done done)
{
    answerFolderPickerDialog(makeFolderPickerDialog(request), context, [done](const std::optional<QStringList> &chosen) {
        if (chosen && chosen->size() == 1)
            done(chosen->constFirst());
        else
            done(std::nullopt);
    });
}

void DialogFolderPicker::chooseFolders(const Request &request, QObject *context, DoneMany done)
{
    QFileDialog *dialog = makeFolderPickerDialog(request);
    // Qt's dialog selects one folder in directory mode; its own views take
    // several once they allow it, and selectedFiles() then names them all.
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    answerFolderPickerDialog(dialog, context, std::move(done));
}
