#pragma once

#include <QShowEvent>

// True at a window's first show that the program asked for, not one the window system sends
// when it maps the window again; `shown` keeps that it came. Windows finish their set-up there,
// once their size and screen are known.
inline bool FirstShow(const QShowEvent* event, bool& shown)
{
    if (shown || event->spontaneous())
        return false;
    shown = true;
    return true;
}
