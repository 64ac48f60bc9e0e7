#pragma once

#include <QString>

class QWidget;

// The program's file dialogs. They return the chosen path, or an empty string when the user
// cancelled.
namespace FileDialogs {

// The parameter-file dialogs, filter "Parameter Files (*.parameters)". The open dialog starts
// in folder when one is given. The save dialog starts at the current file (its folder, its
// name filled in) when there is one, adds ".parameters" to a name typed without an extension,
// so that the file shows in the open dialog's list, and confirms an overwrite.
QString PromptOpenParameters(QWidget* parent, const QString& folder = QString());
QString PromptSaveParameters(QWidget* parent, const QString& currentFile = QString());

// Any other file to save: a save dialog with the filter ("PNG Images (*.png)"), starting at
// the suggested path's folder with its name filled in.
QString PromptSaveFile(QWidget* parent, const QString& filter, const QString& suggested);

// Any other existing file to open: filters separated by ";;" ("Intel HEX Files (*.hex);;All
// Files (*)"), starting in folder when it exists.
QString PromptOpenFile(QWidget* parent, const QString& caption, const QString& filters, const QString& folder);

// An existing folder, starting in folder when it exists.
QString PromptFolder(QWidget* parent, const QString& caption, const QString& folder);

} // namespace FileDialogs
