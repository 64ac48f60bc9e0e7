#pragma once

#include <QString>

// The string table.
namespace Res {

// The string with that id; empty when there is none.
QString LoadString(int id);

// The application's name, whatever the program file is called: the caption of the sheet
// before a file names it, of "Code Generated" and of the port's error messages.
QString AppName();

} // namespace Res
