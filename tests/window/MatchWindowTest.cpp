// The window at work in a real host: the built VST3 bundle hosted through JUCE's VST3 hosting
// on a virtual display plays a generated mix with a running transport; a generated reference
// is dropped onto its window as a file manager drops it (XDND); after 3.2 s of audio the real
// pointer clicks "Match ref to mix". The status row then shows the match, the trims have
// changed and B plays at the mix's level. Audio runs by block count, never by wall time; waits
// end on the event they wait for. A picture of the window is left in match-window.png.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "DisplayConnection.h"
#include "common/FakePlayHead.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int hangGuardMs = 30000; // only against a hang

// The window's places at its default size, 1600 x 820, in its own coordinates.
const juce::Point<int> overSpectrum { 600, 400 };
const juce::Point<int> matchKey { 1258, 721 };
const juce::Rectangle<int> statusRow { 58, 777, 1484, 24 };
constexpr int statusTextLeft = 63; // the label's border inside the row
const char* const matchedText = "Matched for listening: Mix 0.0 dB / Ref 6.0 dB";

// The desktop around the host: moves and clicks the real pointer, reads pixels, and drags
// files in as a file manager would.
class Desktop : public DisplayConnection
{
public:
    void clickAt (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    // The columns of a screen area in which something bright (text) is drawn.
    std::vector<bool> brightColumns (juce::Rectangle<int> area) const
    {
        std::vector<bool> columns ((size_t) area.getWidth(), false);
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return columns;
        for (int x = 0; x < area.getWidth(); ++x)
            for (int y = 0; y < area.getHeight() && ! columns[(size_t) x]; ++y)
            {
                const auto p = (juce::uint32) XGetPixel (image, x, y);
                const int r = (int) ((p >> 16) & 0xff), g = (int) ((p >> 8) & 0xff), b = (int) (p & 0xff);
                columns[(size_t) x] = (r + g + b) / 3 > 80;
            }
        XDestroyImage (image);
        return columns;
    }

    // Drags the files over the target window to a screen position and drops them there, as the
    // XDND protocol has a file manager do it. True once the target has finished the drop.
    bool drop (Window target, juce::Point<int> screen, const juce::StringArray& paths,
               const std::function<void()>& meanwhile)
    {
        auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
        const Atom selection = atom ("XdndSelection"), uriList = atom ("text/uri-list");
        const Window source = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
        XSetSelectionOwner (display, selection, source, CurrentTime);

        juce::String uris;
        for (const auto& path : paths)
            uris << juce::URL (juce::File (path)).toString (false) << "\r\n";

        auto send = [&] (const char* type, std::initializer_list<long> data) {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = target;
            event.xclient.message_type = atom (type);
            event.xclient.format = 32;
            int i = 0;
            for (auto value : data)
                event.xclient.data.l[i++] = value;
            XSendEvent (display, target, False, NoEventMask, &event);
            XFlush (display);
        };

        bool served = false, finished = false;
        auto serve = [&] {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                if (event.type == SelectionRequest && event.xselectionrequest.selection == selection)
                {
                    const auto& request = event.xselectionrequest;
                    XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                     (const unsigned char*) uris.toRawUTF8(), (int) uris.getNumBytesAsUTF8());
                    XEvent reply {};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.property = request.property;
                    reply.xselection.time = request.time;
                    XSendEvent (display, request.requestor, False, NoEventMask, &reply);
                    XFlush (display);
                    served = true;
                }
                else if (event.type == ClientMessage && event.xclient.message_type == atom ("XdndFinished"))
                {
                    finished = true;
                }
            }
            meanwhile();
        };
        auto until = [&] (const bool& flag) {
            for (int waited = 0; waited < hangGuardMs && ! flag; waited += 5)
            {
                serve();
                juce::Thread::sleep (5);
            }
            return flag;
        };

        send ("XdndEnter", { (long) source, 3L << 24, (long) uriList, None, None });
        send ("XdndPosition",
              { (long) source, 0, (long) ((screen.x << 16) | screen.y), CurrentTime, (long) atom ("XdndActionCopy") });
        const bool ok = until (served);
        send ("XdndDrop", { (long) source, 0, CurrentTime });
        const bool done = ok && until (finished);
        XDestroyWindow (display, source);
        XFlush (display);
        return done;
    }
};

void dispatchFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool waitFor (const std::function<bool()>& condition)
{
    for (int waited = 0; waited < hangGuardMs && ! condition(); waited += 10)
        dispatchFor (10);
    return condition();
}

// Three tones, at the same relative levels for the mix and the reference, so that the two
// measure exactly the ratio of their amplitudes however they are weighted.
float tones (int64_t frame, float amplitude)
{
    const double t = (double) frame / rate;
    return amplitude
        * (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                   + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t + 1.0)
                   + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t + 2.0));
}

juce::File writeReference (const juce::File& file)
{
    juce::AudioBuffer<float> audio (2, (int) (20.0 * rate));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, tones (i, 0.1f)); // half the mix's amplitude: 6.02 dB quieter
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return {};
    return file;
}

// The host's audio: one block of the mix through the plug-in, returning the output's and the
// input's power.
struct Playback
{
    juce::AudioPluginInstance& plugin;
    FakePlayHead transport;
    int64_t frame = 0;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;

    std::pair<double, double> play()
    {
        transport.moveToFrame (frame, rate);
        double in = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = tones (frame + i, 0.2f);
                block.setSample (ch, i, x);
                in += (double) x * x;
            }
        plugin.processBlock (block, midi);
        frame += blockSize;
        double out = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                out += (double) block.getSample (ch, i) * block.getSample (ch, i);
        return { out, in };
    }
};

juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// The plug-in's own document inside the host's VST3 state.
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hosted;
    plugin.getStateInformation (hosted);
    auto head = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

// The width the status row's text takes in the window's caption face at its size.
float statusWidth (const juce::String& text)
{
    juce::MemoryBlock data;
    if (! juce::File (PELINQUART_MANROPE_FONT).loadFileAsData (data))
        return -1.0f;
    juce::Font font (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()));
    font.setHeight (12.0f * 1.38f);
    return font.getStringWidthFloat (text);
}

class MatchWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (desktop.ok()) << "no X display";
        formats.addDefaultFormats();
        juce::OwnedArray<juce::PluginDescription> found;
        for (auto* format : formats.getFormats())
            if (format->getName() == "VST3")
                format->findAllTypesForFile (found, PELINQUART_VST3_BUNDLE);
        ASSERT_FALSE (found.isEmpty()) << "no plug-in in " << PELINQUART_VST3_BUNDLE;
        juce::String error;
        plugin = formats.createPluginInstance (*found[0], rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->enableAllBuses();
        plugin->prepareToPlay (rate, blockSize);
        playback = std::make_unique<Playback> (Playback { *plugin });
        plugin->setPlayHead (&playback->transport);
    }

    void TearDown() override
    {
        editor.reset();
        dispatchFor (20);
        if (plugin != nullptr)
        {
            plugin->setPlayHead (nullptr);
            plugin->releaseResources();
        }
        plugin.reset();
        dispatchFor (20);
    }

    // Plays until the output changes as asked, letting the window run between blocks.
    bool playUntil (const std::function<bool (double out, double in)>& heard, int msBetweenBlocks = 1)
    {
        for (int waited = 0; waited < hangGuardMs; waited += msBetweenBlocks)
        {
            const auto [out, in] = playback->play();
            if (heard (out, in))
                return true;
            dispatchFor (msBetweenBlocks);
        }
        return false;
    }

    juce::Point<int> onScreen (juce::Point<int> inWindow) const { return editor->getScreenPosition() + inWindow; }

    // The status row's text, as its lit columns: the first and the last, and the widest gap.
    struct RowText
    {
        int left = -1, right = -1, widestGap = 0;
    };
    RowText statusText() const
    {
        const auto columns = desktop.brightColumns (statusRow + editor->getScreenPosition());
        RowText text;
        for (int x = 0, last = -1; x < (int) columns.size(); ++x)
            if (columns[(size_t) x])
            {
                if (text.left < 0)
                    text.left = x;
                else
                    text.widestGap = std::max (text.widestGap, x - last - 1);
                text.right = last = x;
            }
        return text;
    }

    void screenshot (const juce::String& name) const
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        const auto command = "xwd -root -silent | convert xwd:- png:'" + file.getFullPathName() + "'";
        if (std::system (command.toRawUTF8()) == 0)
            std::cout << "window picture: " << file.getFullPathName() << std::endl;
    }

    Desktop desktop;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<Playback> playback;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::TemporaryFile reference { ".wav" };
};

TEST_F (MatchWindow, DroppedReferenceMatchedFromTheWindowWhilePlaying)
{
    ASSERT_TRUE (writeReference (reference.getFile()).existsAsFile());
    editor.reset (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    const auto host = (Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    ASSERT_TRUE (waitFor ([&] { return desktop.pluginWindow (host) != 0; })) << "the plug-in's window never appeared";
    ASSERT_TRUE (waitFor ([&] { return editor->getWidth() == 1600 && editor->getHeight() == 820; }));

    // Listening to B, so that the output tells when the dropped reference plays: until then B
    // has nothing to play and the mix goes through; the reference is 6 dB quieter.
    auto* ab = parameter (*plugin, "Reference B");
    ASSERT_NE (ab, nullptr);
    ab->setValueNotifyingHost (1.0f);

    ASSERT_TRUE (desktop.drop (desktop.pluginWindow (host), onScreen (overSpectrum),
                               juce::StringArray (reference.getFile().getFullPathName()), [] { dispatchFor (1); }))
        << "the window did not take the drop";
    ASSERT_TRUE (playUntil ([] (double out, double in) { return out < 0.5 * in; }))
        << "the dropped reference never played";

    // 3.2 s of audio with the reference playing, then Match with the real pointer.
    constexpr int blocksBeforeMatch = (int) (3.2 * rate) / blockSize + 1;
    double before = 0.0;
    for (int i = 0; i < blocksBeforeMatch; ++i)
        before = playback->play().first;
    desktop.clickAt (onScreen (matchKey));
    ASSERT_TRUE (playUntil ([before] (double out, double) { return out > 3.0 * before; })) << "Match raised nothing";

    // The status row reads the match: one line of text of its width where the label's text
    // begins, instead of the three readouts.
    const float expectedWidth = statusWidth (matchedText);
    ASSERT_GT (expectedWidth, 0.0f) << "no " << PELINQUART_MANROPE_FONT;
    auto shown = [&] {
        const auto text = statusText();
        return std::abs (text.left - (statusTextLeft - statusRow.getX())) <= 3
            && std::abs ((float) (text.right - text.left + 1) - expectedWidth) <= 4.0f && text.widestGap < 20;
    };
    const bool matchShown = playUntil ([&] (double, double) { return shown(); }, 10);
    // Half a second more at the audio's own pace, so that the spectrum has traces to show.
    int more = (int) (0.5 * rate) / blockSize;
    playUntil ([&more] (double, double) { return --more <= 0; }, 10);
    screenshot ("match-window.png");
    const auto text = statusText();
    EXPECT_TRUE (matchShown) << "status row text from " << text.left << " to " << text.right << ", widest gap "
                             << text.widestGap << "; \"" << matchedText << "\" is " << expectedWidth << " px wide";

    const auto state = pluginState (*plugin);
    ASSERT_NE (state, nullptr);
    const juce::XmlElement* slot = nullptr;
    for (auto* element : state->getChildWithTagNameIterator ("Reference"))
        if (element->getIntAttribute ("index", -1) == 0)
            slot = element;
    ASSERT_NE (slot, nullptr);
    EXPECT_NEAR (slot->getDoubleAttribute ("gain"), 6.02, 0.05) << "the reference's trim";
    EXPECT_NEAR (slot->getDoubleAttribute ("mixGain"), 0.0, 0.001) << "the mix's trim";

    // B at the mix's level: one second of output against the same second of input.
    double out = 0.0, in = 0.0;
    for (int i = 0; i < (int) rate / blockSize; ++i)
    {
        const auto [o, x] = playback->play();
        out += o;
        in += x;
    }
    EXPECT_NEAR (10.0 * std::log10 (out / in), 0.0, 0.1) << "B against the mix, dB";
}
} // namespace
