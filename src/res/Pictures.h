#pragma once

#include <QIcon>
#include <QImage>

// The pictures of the program: bitmaps 136 and 138, icon 128 (32 and 16 pixels).
namespace Res {

// The bitmap with that id; a null image when there is none.
QImage LoadBitmap(int id);
QIcon LoadIcon(int id);

} // namespace Res
