#include "FolderPicker.h"

#include <QFileDialog>

namespace {
QPointer<QFileDialog> currentDialog;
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
    auto *dialog = new QFileDialog(nullptr, windowTitle(request));
    // Qt's own dialog: the same labels on every desktop, and one folder only.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.confirmLabel);
    dialog->setWindowModality(Qt::ApplicationModal);
    QPointer<QObject> guard(context);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, guard, done](int result) {
        dialog->deleteLater();
        if (!guard)
            return;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && chosen.size() == 1)
            done(chosen.constFirst());
        else
            done(std::nullopt);
    });
    currentDialog = dialog;
    dialog->open();
}
