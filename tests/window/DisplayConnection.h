#pragma once

#include <X11/Xlib.h>

// Our own connection to the display, from outside the host, as another program on the desktop
// sees the plug-in's window.
class DisplayConnection
{
public:
    DisplayConnection() : display (XOpenDisplay (nullptr)) {}
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    DisplayConnection (const DisplayConnection&) = delete;
    DisplayConnection& operator= (const DisplayConnection&) = delete;

    bool ok() const { return display != nullptr; }

    // The plug-in's embedded window: the first window under the host's own that another X
    // client made (X hands each client its own range of window ids), or 0.
    Window pluginWindow (Window host) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, host, &root, &parent, &children, &count) == 0)
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = (children[i] >> 21) != (host >> 21) ? children[i] : pluginWindow (children[i]);
        if (children != nullptr)
            XFree (children);
        return found;
    }

    Display* const display;
};
