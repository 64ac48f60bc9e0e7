#pragma once

#include <QString>

class QLineEdit;

// An edit whose text is held, not taken (a number out of its range while the user is still
// typing): a warm background and a tooltip that says why, until the text is taken or the edit
// is left. The edit's own tooltip comes back afterwards.
namespace HeldEdit {

void Mark(QLineEdit* edit, const QString& why);
void Clear(QLineEdit* edit);
bool IsMarked(const QLineEdit* edit);

// The colour of a held edit's background.
inline constexpr unsigned kHeldColor = 0xffd8d0;

} // namespace HeldEdit
