#pragma once

#include "platform/ui/DialogTemplate.h"

// The dialog templates of the program, by resource id (Res::IDD_...).
namespace Res {

const Dlg::Template& DialogTemplate(int id);

} // namespace Res
