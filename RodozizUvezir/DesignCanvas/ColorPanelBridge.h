#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

class QColorDialog;

// The studio's one colour dialog, shared by every design canvas: non-modal,
// with an alpha control, reporting each change as it is made. Each `show`
// retargets it, so its changes reach only the newest request. Main thread
// only; needs a QApplication.
class ColorPanelBridge : public QObject
{
    Q_OBJECT

public:
    using ColorChange = std::function<void(const QColor &)>;

    static ColorPanelBridge &shared();

    // Opens the dialog on `initial` (without reporting it) and sends every
    // later change to `onChange`, replacing any earlier callback.
    void show(const QColor &initial, ColorChange onChange);
    // Closes the dialog; its changes then go nowhere.
    void close();
    // The dialog's action: passes its current colour on.
    void handleColorChange(const QColor &colour);

    bool hasCallback() const { return bool(m_onColorChange); }
    // Made on first `show`.
    QColorDialog *dialog() const;

private:
    explicit ColorPanelBridge(QObject *parent = nullptr);
    QColorDialog &ensureDialog();

    QPointer<QColorDialog> m_dialog;
    ColorChange m_onColorChange;
};
