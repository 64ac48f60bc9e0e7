/*
 * Each prompt fills a Request with what sets it apart and hands it to run, which turns it into one
 * modal QFileDialog. An empty text in the request means that the setting is left to Qt, so a
 * prompt sets just what it has. The caller gets back a path alone: no file is opened or written
 * here.
 */
#include "platform/ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace FileDialogs {
namespace {

const QString kParameterFilter = QStringLiteral("Parameter Files (*.parameters)");
const QString kParameterExtension = QStringLiteral("parameters");

// The defaults describe opening one existing file, so the open prompts leave both modes alone,
// while the save and folder prompts override what differs.
struct Request {
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QString filter;
    QString folder;
    QString name;
    QString defaultSuffix;
    QString caption;
};

// The one file dialog of the program: modal, returning the chosen path or an empty text when
// the user cancelled.
QString run(QWidget* parent, const Request& request)
{
    QFileDialog dialog(parent);
    if (!request.caption.isEmpty())
        dialog.setWindowTitle(request.caption);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    dialog.setAcceptMode(request.mode);
    dialog.setFileMode(request.fileMode);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Qt honours ShowDirsOnly only in Directory mode, so the two go together.
    if (request.fileMode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // A name typed without an extension gets this one (a name with any extension keeps it).
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // This comes after setDirectory because a bare file name is looked up in the dialog's current
    // folder.
    if (!request.name.isEmpty())
        dialog.selectFile(request.name);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

} // namespace

QString PromptOpenParameters(QWidget* parent, const QString& folder)
{
    Request request;
    request.filter = kParameterFilter;
    request.folder = folder;
    return run(parent, request);
}

QString PromptSaveParameters(QWidget* parent, const QString& currentFile)
{
    Request request;
    request.mode = QFileDialog::AcceptSave;
    request.fileMode = QFileDialog::AnyFile;
    request.filter = kParameterFilter;
    request.defaultSuffix = kParameterExtension;
    if (!currentFile.isEmpty()) {
        // "/work/a/m.parameters" gives the folder "/work/a" and the name "m.parameters". The name
        // is filled in even when the folder has gone.
        const QFileInfo file(currentFile);
        // A folder that has gone since is not offered: the dialog starts where it would.
        if (file.absoluteDir().exists())
            request.folder = file.absolutePath();
        request.name = file.fileName();
    }
    return run(parent, request);
}

QString PromptSaveFile(QWidget* parent, const QString& filter, const QString& suggested)
{
    const QFileInfo file(suggested);
    Request request;
    request.mode = QFileDialog::AcceptSave;
    request.fileMode = QFileDialog::AnyFile;
    request.filter = filter;
    // A relative suggestion is resolved against the working directory, so a plain "plot.png"
    // starts the dialog there.
    request.folder = file.absolutePath();
    request.name = file.fileName();
    return run(parent, request);
}

QString PromptOpenFile(QWidget* parent, const QString& caption, const QString& filters, const QString& folder)
{
    Request request;
    request.caption = caption;
    request.filter = filters;
    // isDir is false for an empty text, a missing path and a plain file; the dialog then chooses
    // its own starting folder.
    if (QFileInfo(folder).isDir())
        request.folder = folder;
    return run(parent, request);
}

QString PromptFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    Request request;
    request.caption = caption;
    request.fileMode = QFileDialog::Directory;
    if (QFileInfo(folder).isDir())
        request.folder = folder;
    return run(parent, request);
}

} // namespace FileDialogs
