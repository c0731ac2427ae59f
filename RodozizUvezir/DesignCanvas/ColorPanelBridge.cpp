#include "ColorPanelBridge.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QSignalBlocker>

namespace {

// The dialog is a widget: it must go before the application does, which
// a function-local static would outlive.
QPointer<QColorDialog> *liveDialog = nullptr;

void deleteDialog()
{
    if (liveDialog && *liveDialog)
        delete liveDialog->data();
}

} // namespace

ColorPanelBridge::ColorPanelBridge(QObject *parent)
    : QObject(parent)
{
}

ColorPanelBridge &ColorPanelBridge::shared()
{
    static ColorPanelBridge bridge;
    return bridge;
}

QColorDialog &ColorPanelBridge::ensureDialog()
{
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        m_dialog->setObjectName(QStringLiteral("sharedColorDialog"));
        m_dialog->setWindowTitle(QStringLiteral("Colours"));
        m_dialog->setModal(false);
        m_dialog->setOption(QColorDialog::NoButtons, true);
        // The same dialog on every desktop, whatever the platform theme offers.
        m_dialog->setOption(QColorDialog::DontUseNativeDialog, true);
        connect(m_dialog, &QColorDialog::currentColorChanged, this, &ColorPanelBridge::handleColorChange);
        liveDialog = &m_dialog;
        qAddPostRoutine(deleteDialog);
    }
    return *m_dialog;
}

QColorDialog *ColorPanelBridge::dialog() const
{
    return m_dialog;
}

void ColorPanelBridge::show(const QColor &initial, ColorChange onChange)
{
    QColorDialog &dialog = ensureDialog();
    {
        // The starting colour is the element's own: nobody is told about it.
        const QSignalBlocker quiet(&dialog);
        dialog.setCurrentColor(initial);
    }
    dialog.setOption(QColorDialog::ShowAlphaChannel, true);
    m_onColorChange = std::move(onChange);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void ColorPanelBridge::close()
{
    if (m_dialog)
        m_dialog->close();
    m_onColorChange = nullptr;
}

void ColorPanelBridge::handleColorChange(const QColor &colour)
{
    if (m_onColorChange)
        m_onColorChange(colour);
}
