/*
 * Shows a small dialog with a fixed notice and an OK button, either modeless, with the main window
 * shown again when it finishes, or modal, returning once it is dismissed. Both paths build the
 * dialog with the same helper and differ in ownership: the modeless one deletes itself on closing,
 * the modal one is deleted after exec() returns.
 */
#include "PlaceholderWindow.h"

#include "Form1.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kelvaro {

namespace {

QDialog* makeDialog(QWidget* parent, const QString& title)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("このウィンドウは後で作られます．"), dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return dialog;
}

} // namespace

void PlaceholderWindow::showModeless(Form1& mainWindow, const QString& title)
{
    // No parent: the main window is hidden while this one is up.
    QDialog* dialog = makeDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Form1> main(&mainWindow);
    // finished comes for OK, Escape and the close box alike; the QPointer is null by then if the
    // main window has been destroyed.
    QObject::connect(dialog, &QDialog::finished, dialog, [main] {
        if (main)
            main->show();
    });
    dialog->show();
}

void PlaceholderWindow::execModal(QWidget& parent, const QString& title)
{
    QDialog* dialog = makeDialog(&parent, title);
    dialog->exec();
    delete dialog;
}

} // namespace kelvaro
