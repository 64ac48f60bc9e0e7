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

} // namespace FileDialogs
