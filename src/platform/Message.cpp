#include "platform/Message.h"

#include <cstdio>

namespace Msg {
namespace {
Handler& installed()
{
    static Handler handler;
    return handler;
}
Closer& closer()
{
    static Closer installedCloser;
    return installedCloser;
}
} // namespace

void CloseShowing(int answer)
{
    if (const Closer& close = closer())
        close(answer);
}

Closer SetCloser(Closer close)
{
    Closer previous = std::move(closer());
    closer() = std::move(close);
    return previous;
}

int Show(const QString& text, const QString& caption, unsigned type)
{
    if (const Handler& handler = installed())
        return handler(text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    // The low four bits hold the buttons: 0x31 & 0x0f gives 1, OkCancel, answered with IdCancel.
    const unsigned buttons = type & 0x0f;
    return buttons == Ok ? IdOk : IdCancel;
}

Handler SetHandler(Handler handler)
{
    Handler previous = std::move(installed());
    installed() = std::move(handler);
    return previous;
}

} // namespace Msg
