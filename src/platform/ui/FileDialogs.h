#pragma once

#include <QString>

class QWidget;

// The parameter-file dialogs: filter "Parameter Files (*.parameters)", no default extension
// (a name typed without one is used as typed), overwrite confirmed on save. They return the
// chosen path, or an empty string when the user cancelled.
namespace FileDialogs {

// The open dialog starts in folder when one is given.
QString PromptOpenParameters(QWidget* parent, const QString& folder = QString());
QString PromptSaveParameters(QWidget* parent);

// Any other file to save: a save dialog with the filter ("PNG Images (*.png)"), starting at
// the suggested path's folder with its name filled in.
QString PromptSaveFile(QWidget* parent, const QString& filter, const QString& suggested);

} // namespace FileDialogs
