// The window system's own headers, for the host's frame and the size hints.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/NativeWindow.h"

#include <X11/Xatom.h>

namespace
{
using juce::X11Symbols;

::Window windowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

::Window parentOf (::Display* display, ::Window w, ::Window& root)
{
    ::Window parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (X11Symbols::getInstance()->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        X11Symbols::getInstance()->xFree (children);
    return parent;
}

bool hasProperty (::Display* display, ::Window w, const char* name)
{
    const auto atom = X11Symbols::getInstance()->xInternAtom (display, name, True);
    if (atom == None)
        return false;
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = X11Symbols::getInstance()->xGetWindowProperty (display, w, atom, 0, 1, False, AnyPropertyType,
                                                                     &type, &format, &items, &after, &data)
        == Success;
    if (data != nullptr)
        X11Symbols::getInstance()->xFree (data);
    return read && type != None;
}

// From the editor's window up to the root: the host's top-level window (the first that the
// window manager marks as a client) and the outermost one, the manager's frame around it.
struct Ancestry
{
    ::Display* display = nullptr;
    ::Window root = 0, client = 0, outermost = 0;
};

Ancestry ancestryOf (juce::Component& editor)
{
    Ancestry a;
    auto w = windowOf (editor);
    if (w == 0 || juce::XWindowSystem::getInstance() == nullptr)
        return a;
    a.display = juce::XWindowSystem::getInstance()->getDisplay();
    if (a.display == nullptr)
        return a;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    for (::Window root = 0; w != 0;)
    {
        if (a.client == 0 && hasProperty (a.display, w, "WM_STATE"))
            a.client = w;
        const auto parent = parentOf (a.display, w, root);
        if (parent == 0)
            return {};
        if (parent == root)
        {
            a.root = root;
            a.outermost = w;
            break;
        }
        w = parent;
    }
    if (a.client == 0)
        a.client = a.outermost; // no window manager: the host's window is the outermost one
    return a;
}

// _NET_MOVERESIZE_WINDOW for the host's window: north-west gravity, asked for by the user;
// the frame's top left at x and y, and the client's size where given.
void sendMoveResize (const Ancestry& a, juce::Point<int> topLeft, std::optional<juce::Point<int>> clientSize)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto physical = displays.logicalToPhysical (topLeft);
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto moveResize = X11Symbols::getInstance()->xInternAtom (a.display, "_NET_MOVERESIZE_WINDOW", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = a.client;
    event.xclient.message_type = moveResize;
    event.xclient.format = 32;
    event.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12);
    event.xclient.data.l[1] = physical.x;
    event.xclient.data.l[2] = physical.y;
    if (clientSize)
    {
        event.xclient.data.l[0] |= (1 << 10) | (1 << 11);
        event.xclient.data.l[3] = clientSize->x;
        event.xclient.data.l[4] = clientSize->y;
    }
    X11Symbols::getInstance()->xSendEvent (a.display, a.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                                           &event);
    X11Symbols::getInstance()->xFlush (a.display);
}

juce::Rectangle<int> geometryOf (::Display* display, ::Window w)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (X11Symbols::getInstance()->xGetGeometry (display, w, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return {};
    return { x, y, (int) (width + 2 * border), (int) (height + 2 * border) };
}
} // namespace

std::optional<juce::Rectangle<int>> hostFrameOf (juce::Component& editor)
{
    const auto a = ancestryOf (editor);
    if (a.outermost == 0)
        return {};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto physical = geometryOf (a.display, a.outermost);
    if (physical.isEmpty())
        return {};
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
}

bool moveHostFrame (juce::Component& editor, juce::Point<int> topLeft)
{
    const auto a = ancestryOf (editor);
    if (a.client == 0)
        return false;
    sendMoveResize (a, topLeft, std::nullopt);
    return true;
}

bool resizeHostFrame (juce::Component& editor, juce::Rectangle<int> frame)
{
    const auto a = ancestryOf (editor);
    if (a.client == 0)
        return false;
    juce::Rectangle<int> outer, client;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        outer = geometryOf (a.display, a.outermost);
        client = geometryOf (a.display, a.client);
    }
    if (outer.isEmpty() || client.isEmpty())
        return false;
    // In physical pixels: the decorations stay as they are.
    const auto wanted = juce::Desktop::getInstance().getDisplays().logicalToPhysical (frame);
    const juce::Point<int> clientSize { juce::jmax (1, client.getWidth() + wanted.getWidth() - outer.getWidth()),
                                        juce::jmax (1, client.getHeight() + wanted.getHeight() - outer.getHeight()) };
    sendMoveResize (a, frame.getPosition(), clientSize);
    return true;
}

void declareSizeLimits (juce::Component& editor, const juce::ComponentBoundsConstrainer& limits,
                        juce::Rectangle<int>& declared)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr || juce::XWindowSystem::getInstance() == nullptr)
        return;
    const auto bounds = peer->getBounds();
    if (bounds == declared)
        return;
    declared = bounds;

    // The window holds the editor, scaled as the host asks, and whatever the wrapper adds.
    auto& top = peer->getComponent();
    const auto inTop = top.getLocalArea (&editor, editor.getLocalBounds());
    const double sx = editor.getWidth() > 0 ? (double) inTop.getWidth() / editor.getWidth() : 1.0;
    const double sy = editor.getHeight() > 0 ? (double) inTop.getHeight() / editor.getHeight() : 1.0;
    const int extraW = bounds.getWidth() - inTop.getWidth(), extraH = bounds.getHeight() - inTop.getHeight();
    const double scale = peer->getPlatformScaleFactor();
    auto physical = [scale] (double logical) { return juce::jmax (1, juce::roundToInt (logical * scale)); };

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (auto* hints = X11Symbols::getInstance()->xAllocSizeHints())
    {
        hints->flags = PMinSize | PMaxSize | PBaseSize;
        hints->base_width = physical (bounds.getWidth());
        hints->base_height = physical (bounds.getHeight());
        hints->min_width = physical (limits.getMinimumWidth() * sx + extraW);
        hints->min_height = physical (limits.getMinimumHeight() * sy + extraH);
        hints->max_width = physical (limits.getMaximumWidth() * sx + extraW);
        hints->max_height = physical (limits.getMaximumHeight() * sy + extraH);
        X11Symbols::getInstance()->xSetWMNormalHints (display, windowOf (editor), hints);
        X11Symbols::getInstance()->xFree (hints);
        X11Symbols::getInstance()->xFlush (display);
    }
}

bool sizeLimitsDeclared (juce::Component& editor)
{
    const auto window = windowOf (editor);
    if (window == 0 || juce::XWindowSystem::getInstance() == nullptr)
        return true;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // WM_NORMAL_HINTS begins with the flags.
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read =
        X11Symbols::getInstance()->xGetWindowProperty (display, window, XA_WM_NORMAL_HINTS, 0, 1, False,
                                                       XA_WM_SIZE_HINTS, &type, &format, &items, &after, &data)
            == Success
        && type == XA_WM_SIZE_HINTS && format == 32 && items == 1 && data != nullptr;
    const long flags = read ? *reinterpret_cast<const long*> (data) : 0;
    if (data != nullptr)
        X11Symbols::getInstance()->xFree (data);
    return (flags & PMinSize) != 0;
}

bool referenceNativeWindowTick (juce::Component&, void*& window, bool& shown, bool& needsRaise)
{
    window = nullptr;
    shown = false;
    needsRaise = true;
    return false;
}
