#include "res/Pictures.h"

#include "res/Resource.h"

// The resource file lives in a static library: make sure its data is linked and registered.
static void initResources()
{
    Q_INIT_RESOURCE(torquell_res);
}

namespace Res {
namespace {
void ensureResources()
{
    static const bool done = (initResources(), true);
    Q_UNUSED(done);
}
} // namespace

QImage LoadBitmap(int id)
{
    ensureResources();
    switch (id) {
    case IDB_ABOUT: return QImage(QStringLiteral(":/res/bitmap136.png"));
    case IDB_LOGO: return QImage(QStringLiteral(":/res/bitmap138.png"));
    default: return {};
    }
}

QIcon LoadIcon(int id)
{
    ensureResources();
    QIcon icon;
    if (id == IDR_MAINFRAME) {
        icon.addFile(QStringLiteral(":/res/icon128_32.png"), QSize(32, 32));
        icon.addFile(QStringLiteral(":/res/icon128_16.png"), QSize(16, 16));
    }
    return icon;
}

} // namespace Res
