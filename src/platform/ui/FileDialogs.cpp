#include "platform/ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace FileDialogs {
namespace {

const QString kParameterFilter = QStringLiteral("Parameter Files (*.parameters)");

// The one file dialog of the program: modal, with one filter, returning the chosen path or an
// empty text when the user cancelled.
QString run(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter, const QString& folder = QString(),
            const QString& name = QString())
{
    QFileDialog dialog(parent);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.setNameFilter(filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!name.isEmpty())
        dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

} // namespace

QString PromptOpenParameters(QWidget* parent, const QString& folder)
{
    return run(parent, QFileDialog::AcceptOpen, kParameterFilter, folder);
}

QString PromptSaveParameters(QWidget* parent)
{
    return run(parent, QFileDialog::AcceptSave, kParameterFilter);
}

QString PromptSaveFile(QWidget* parent, const QString& filter, const QString& suggested)
{
    const QFileInfo file(suggested);
    return run(parent, QFileDialog::AcceptSave, filter, file.absolutePath(), file.fileName());
}

} // namespace FileDialogs
