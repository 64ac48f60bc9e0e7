#include "platform/ui/FileDialogs.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {
QString run(QWidget* parent, QFileDialog::AcceptMode mode, const QString& folder = QString())
{
    QFileDialog dialog(parent);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.setNameFilter(QStringLiteral("Parameter Files (*.parameters)"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}
} // namespace

QString PromptOpenParameters(QWidget* parent, const QString& folder)
{
    return run(parent, QFileDialog::AcceptOpen, folder);
}

QString PromptSaveParameters(QWidget* parent)
{
    return run(parent, QFileDialog::AcceptSave);
}

} // namespace FileDialogs
