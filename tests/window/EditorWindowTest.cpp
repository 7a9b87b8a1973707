// The built VST3 bundle's editor in a real window, hosted as a DAW would host it: opened,
// resized through the layout's widths and heights, its settings overlay opened by a click on
// the cog and closed by Escape and by a click outside, then the editor and the plug-in
// closed; fifty times in a row. Runs on a virtual display (scripts/with-display.sh).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "DisplayConnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <iostream>

namespace
{
constexpr int cycles = 50;
constexpr int hangGuardMs = 20000; // only against a hang: every wait ends as soon as its event is seen

// The plug-in's window tree, seen from outside through our own X connection.
class VirtualScreen : public DisplayConnection
{
public:
    Window parentOf (Window w) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        return parent;
    }

    // The plug-in's window and every window between it and the host's own have this size.
    bool embeddedAt (Window host, juce::Rectangle<int> expected) const
    {
        const auto plugin = pluginWindow (host);
        if (plugin == 0)
            return false;
        for (auto w = plugin; w != 0; w = parentOf (w))
        {
            if (size (w) != expected)
                return false;
            if (w == host)
                return true;
        }
        return false;
    }

    juce::Rectangle<int> size (Window w) const
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry (display, w, &root, &x, &y, &width, &height, &border, &depth);
        return { (int) width, (int) height };
    }

    juce::uint32 pixel (juce::Point<int> screen) const
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const auto value = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffffu;
        XDestroyImage (image);
        return value;
    }

    void move (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XFlush (display);
    }

    void click()
    {
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    // The window's declared smallest size, or an empty one.
    juce::Rectangle<int> minimumSize (Window w) const
    {
        XSizeHints hints {};
        long supplied = 0;
        if (XGetWMNormalHints (display, w, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0)
            return {};
        return { hints.min_width, hints.min_height };
    }

    // The plug-in's window is shown at the default size, inside the window manager's frame.
    bool placed (Window host, Window plugin) const
    {
        const auto origin = originOf (plugin);
        return viewable (plugin) && frameOf (host).contains (juce::Rectangle<int> (origin.x, origin.y, 1600, 820));
    }

    bool viewable (Window w) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // Where w's top left is on the screen.
    juce::Point<int> originOf (Window w) const
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y };
    }

    // The outermost window around w, below the root: the window manager's frame, on the screen.
    juce::Rectangle<int> frameOf (Window w) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        for (;;)
        {
            if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
                return {};
            if (children != nullptr)
                XFree (children);
            if (parent == root || parent == 0)
                break;
            w = parent;
        }
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry (display, w, &root, &x, &y, &width, &height, &border, &depth);
        return { x, y, (int) width, (int) height };
    }

    void press (KeySym key)
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);
    }
};

bool waitFor (const std::function<bool()>& condition)
{
    for (int waited = 0; waited < hangGuardMs; waited += 10)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return condition();
}

bool near (juce::uint32 a, juce::uint32 b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > 3)
            return false;
    return true;
}

// The layout's width and height thresholds, the smallest window and the default.
const juce::Rectangle<int> sizes[] = { { 999, 600 },  { 1000, 700 }, { 1449, 700 }, { 1450, 700 },
                                       { 1559, 480 }, { 1560, 479 }, { 800, 300 },  { 1600, 820 } };

// The settings panel's navigation column at the default size, painted only while it is open.
const juce::Point<int> navigationColumn { 265, 600 };
constexpr juce::uint32 navigationFill = 0x131b1e;
const juce::Point<int> cog { 1535, 61 };
const juce::Point<int> outsidePanel { 100, 400 };
// At the default size: the settings' "Presets" key, and the middle of that page's name field.
const juce::Point<int> presetsPageKey { 347, 277 };
const juce::Point<int> presetNameField { 879, 378 };

class EditorWindow : public ::testing::Test
{
protected:
    // The bundle is scanned once, as a host scans it, and instantiated on every cycle.
    void SetUp() override
    {
        ASSERT_TRUE (screen.ok()) << "no X display";
        formats.addDefaultFormats();
        for (auto* format : formats.getFormats())
            if (format->getName() == "VST3")
                format->findAllTypesForFile (found, PELINQUART_VST3_BUNDLE);
        ASSERT_FALSE (found.isEmpty()) << "no plug-in in " << PELINQUART_VST3_BUNDLE;
    }

    struct Opened
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    // The plug-in prepared at 48 kHz and its editor, not yet on the screen; null, with the
    // error, when the plug-in could not be made.
    Opened prepared (juce::String& error)
    {
        Opened opened;
        opened.plugin = formats.createPluginInstance (*found[0], 48000.0, 512, error);
        if (opened.plugin == nullptr)
            return opened;
        opened.plugin->enableAllBuses();
        opened.plugin->prepareToPlay (48000.0, 512);
        opened.editor.reset (opened.plugin->createEditorIfNeeded());
        return opened;
    }

    // Presses Fit where the screen shows the plug-in's window (on a loaded machine the host's own
    // idea of its window's place can lag behind a move) and waits for the host's frame to fill
    // the screen; returns the screen's bounds.
    juce::Rectangle<int> pressFit (Window host, Window plugin)
    {
        screen.move (screen.originOf (plugin) + juce::Point<int> (1461, 61));
        screen.click();
        const juce::Rectangle<int> whole (0, 0, DisplayWidth (screen.display, 0), DisplayHeight (screen.display, 0));
        EXPECT_TRUE (waitFor ([&] { return screen.frameOf (host) == whole; }))
            << "the host's frame is " << screen.frameOf (host).toString() << " on a screen of " << whole.toString();
        return whole;
    }

    // One cycle; every check names the step that failed.
    void cycle (int round)
    {
        SCOPED_TRACE ("cycle " + std::to_string (round));
        juce::String error;
        auto opened = prepared (error);
        ASSERT_NE (opened.editor, nullptr) << error;
        auto& plugin = opened.plugin;
        auto& editor = opened.editor;
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        const auto host = (Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();

        ASSERT_TRUE (waitFor ([&] { return screen.pluginWindow (host) != 0; }))
            << "the plug-in's window never appeared";
        ASSERT_TRUE (waitFor ([&] { return editor->getWidth() == 1600 && editor->getHeight() == 820; }))
            << "opened at " << editor->getWidth() << " x " << editor->getHeight();

        // The host's embedding window and the plug-in's own must both follow, or clicks beyond
        // the smaller one miss the plug-in.
        for (const auto& s : sizes)
        {
            editor->setSize (s.getWidth(), s.getHeight());
            EXPECT_TRUE (waitFor ([&] { return screen.embeddedAt (host, s); }))
                << "resized to " << s.getWidth() << " x " << s.getHeight() << ", the plug-in's window is "
                << screen.size (screen.pluginWindow (host)).toString();
        }

        const auto origin = editor->getScreenPosition();
        auto shown = [&] { return near (screen.pixel (origin + navigationColumn), navigationFill); };
        auto hidden = [&] { return ! shown(); };
        ASSERT_TRUE (waitFor (hidden));

        // Open with the cog, close with Escape; open again, close with a click beside the panel.
        screen.move (origin + cog);
        screen.click();
        ASSERT_TRUE (waitFor (shown)) << "the cog did not open the settings";
        screen.press (XK_Escape);
        ASSERT_TRUE (waitFor (hidden)) << "Escape did not close the settings";
        screen.move (origin + cog);
        screen.click();
        ASSERT_TRUE (waitFor (shown)) << "the cog did not open the settings again";
        screen.move (origin + outsidePanel);
        screen.click();
        ASSERT_TRUE (waitFor (hidden)) << "a click outside did not close the settings";

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        plugin->releaseResources();
        plugin.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The plug-in's window at the default size, shown at (40, 40).
    Opened open()
    {
        juce::String error;
        auto opened = prepared (error);
        if (opened.editor == nullptr)
            return opened;
        opened.editor->setTopLeftPosition (40, 40);
        opened.editor->addToDesktop (0);
        opened.editor->setVisible (true);
        const auto host = (Window) (juce::pointer_sized_uint) opened.editor->getPeer()->getNativeHandle();
        waitFor ([&] { return screen.pluginWindow (host) != 0; });
        return opened;
    }

    VirtualScreen screen;
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> found;
};

TEST_F (EditorWindow, FiftyCyclesOfOpenResizeSettingsAndClose)
{
    // A second instance stays in the session throughout, as in most sessions: closing the
    // cycled one then never unloads the plug-in's framework, whose image cache reports its
    // running purge timer in Debug builds when it is torn down early. That happens once, when
    // the companion goes after the cycles.
    juce::String error;
    auto companion = formats.createPluginInstance (*found[0], 48000.0, 512, error);
    ASSERT_NE (companion, nullptr) << error;

    // Markers for scripts/window-soak.sh, which reads JUCE's assertion reports between them.
    std::cerr << "window cycles: begin" << std::endl;
    for (int round = 0; round < cycles && ! HasFatalFailure(); ++round)
        cycle (round);
    std::cerr << "window cycles: end" << std::endl;
    companion.reset();
}
// The plug-in's window tells the window system how small it may get, and Fit fills the screen
// with the host's whole window, then Restore gives back the size and place it had.
TEST_F (EditorWindow, DeclaresItsSmallestSizeAndFitsTheHostsWholeFrame)
{
    auto opened = open();
    ASSERT_NE (opened.editor, nullptr);
    const auto host = (Window) (juce::pointer_sized_uint) opened.editor->getPeer()->getNativeHandle();
    const auto plugin = screen.pluginWindow (host);
    ASSERT_NE (plugin, 0u);
    EXPECT_TRUE (waitFor ([&] { return screen.minimumSize (plugin) == juce::Rectangle<int> (800, 300); }))
        << "declared " << screen.minimumSize (plugin).toString();
    ASSERT_TRUE (waitFor ([&] { return screen.placed (host, plugin); })) << "the window was never placed";

    const auto before = screen.frameOf (host);
    const auto whole = pressFit (host, plugin);
    // The framework rewrites the window's size hints as it resizes it: the smallest size is
    // declared again.
    EXPECT_TRUE (waitFor ([&] { return screen.minimumSize (plugin) == juce::Rectangle<int> (800, 300); }))
        << "after Fit, declared " << screen.minimumSize (plugin).toString();

    ASSERT_TRUE (waitFor ([&] { return screen.size (plugin) == whole; })) << "the plug-in never filled the window";
    screen.move (screen.originOf (plugin) + juce::Point<int> (whole.getWidth() - 139, 61)); // Restore
    screen.click();
    EXPECT_TRUE (waitFor ([&] { return screen.frameOf (host) == before; }))
        << "restored to " << screen.frameOf (host).toString() << ", not " << before.toString();
    EXPECT_TRUE (waitFor ([&] { return screen.minimumSize (plugin) == juce::Rectangle<int> (800, 300); }))
        << "after Restore, declared " << screen.minimumSize (plugin).toString();

    // JUCE's embedding component in this test host answers a ConfigureNotify with a callback
    // that outlives it: let the resizes' last events arrive while it still exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    opened.editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    opened.plugin->releaseResources();
    opened.plugin.reset();
}

// A host window as GTK makes one: it grows when the editor asks for more, but keeps its size
// when the editor asks for less, and gives the editor its own size again.
class GrowOnlyHost : public juce::Component
{
public:
    explicit GrowOnlyHost (juce::Component& editor) : content (editor)
    {
        addAndMakeVisible (content);
        setSize (editor.getWidth(), editor.getHeight());
    }
    void resized() override { content.setBounds (getLocalBounds()); }
    void childBoundsChanged (juce::Component*) override
    {
        if (content.getWidth() > getWidth() || content.getHeight() > getHeight())
            setSize (juce::jmax (content.getWidth(), getWidth()), juce::jmax (content.getHeight(), getHeight()));
        else if (content.getBounds() != getLocalBounds())
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<GrowOnlyHost> (this)] {
                if (safe != nullptr)
                    safe->resized();
            });
    }

private:
    juce::Component& content;
};

// In such a host, Restore still gives back the window's size: the editor has the window
// manager resize the host's window.
TEST_F (EditorWindow, RestoreShrinksAHostThatOnlyGrows)
{
    juce::String error;
    auto opened = prepared (error);
    ASSERT_NE (opened.editor, nullptr) << error;
    auto& plugin = opened.plugin;
    auto& editor = opened.editor;
    auto window = std::make_unique<GrowOnlyHost> (*editor);
    window->setTopLeftPosition (40, 40);
    window->addToDesktop (0);
    window->setVisible (true);
    const auto host = (Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    ASSERT_TRUE (waitFor ([&] { return screen.pluginWindow (host) != 0; }));

    // Under a title bar of the window manager's: the plug-in's window is where the screen shows it.
    const auto pluginWindow = screen.pluginWindow (host);
    ASSERT_TRUE (waitFor ([&] { return screen.placed (host, pluginWindow); })) << "the window was never placed";
    const auto before = screen.frameOf (host);
    const auto whole = pressFit (host, pluginWindow);

    ASSERT_TRUE (waitFor ([&] { return screen.size (pluginWindow) == whole; }))
        << "the plug-in never filled the window";
    screen.move (screen.originOf (pluginWindow) + juce::Point<int> (whole.getWidth() - 139, 61)); // Restore
    screen.click();
    EXPECT_TRUE (waitFor ([&] { return screen.frameOf (host) == before; }))
        << "restored to " << screen.frameOf (host).toString() << ", not " << before.toString();
    EXPECT_TRUE (waitFor ([&] { return editor->getWidth() == 1600 && editor->getHeight() == 820; }))
        << "the editor is " << editor->getWidth() << " x " << editor->getHeight();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // as in the test above
    window.reset();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    plugin->releaseResources();
    plugin.reset();
}

// A click into a text field gives it the caret: the name typed after it reaches the field, and
// Return saves the preset by that name. Escape in the field then closes the settings.
TEST_F (EditorWindow, AClickGivesATextFieldTheCaretAndEscapeInItClosesTheSettings)
{
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const juce::String savedHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1); // the presets go there

    auto opened = open();
    ASSERT_NE (opened.editor, nullptr);
    const auto origin = opened.editor->getScreenPosition();
    auto shown = [&] { return near (screen.pixel (origin + navigationColumn), navigationFill); };
    screen.move (origin + cog);
    screen.click();
    ASSERT_TRUE (waitFor (shown)) << "the cog did not open the settings";
    screen.move (origin + presetsPageKey);
    screen.click();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    screen.move (origin + presetNameField);
    screen.click();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    for (const KeySym key : { XK_c, XK_a, XK_r, XK_e, XK_t, XK_Return })
        screen.press (key);
    const auto preset = home.getFile().getChildFile (".config/Pelinquart/Reference/Presets/caret.xml");
    EXPECT_TRUE (waitFor ([&] { return preset.existsAsFile(); })) << "typing after the click reached no field";

    screen.press (XK_Escape);
    EXPECT_TRUE (waitFor ([&] { return ! shown(); })) << "Escape in the field did not close the settings";

    opened.editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    opened.plugin->releaseResources();
    opened.plugin.reset();
    setenv ("HOME", savedHome.toRawUTF8(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
