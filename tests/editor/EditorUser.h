#pragma once

#include "EditorProbe.h"
#include "editor/ReferenceEditor.h"
#include "processor/ProcessorHarness.h"
#include "processor/StateTesting.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

// The window as its user meets it: the controls by their member names, the tick, a clock the
// test moves, the chooser's answer and the open dialog.
struct ReferenceEditorUser
{
    explicit ReferenceEditorUser (ReferenceEditor& e) : editor (e)
    {
        e.clock = [t = time] { return *t; };
        e.chooserOnScreen = false;
        auto& d = e;
        parts = ReferenceEditorProbe::partsOf (e); // and the keys by the names the user reads
        const char* const bands[] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR", "FULL" };
        for (size_t k = 0; k < d.bandButtons.size(); ++k)
            parts[bands[k]] = &d.bandButtons[k];
        for (size_t s = 0; s < d.cards.size(); ++s)
        {
            const auto n = std::to_string (s);
            parts["slot" + n] = &d.cards[s].slot;
            parts["load" + n] = &d.cards[s].load;
            parts["keep" + n] = &d.cards[s].keep;
            parts["remove" + n] = &d.cards[s].remove;
            parts["slotLabel" + n] = &d.slotLabels[s];
        }
    }

    template <typename Kind = juce::Component> Kind& get (const std::string& name)
    {
        const auto found = parts.find (name);
        if (found == parts.end())
            throw std::runtime_error ("no control " + name);
        return dynamic_cast<Kind&> (*found->second);
    }
    juce::Button& key (const std::string& name) { return get<juce::Button> (name); }
    juce::ComboBox& box (const std::string& name) { return get<juce::ComboBox> (name); }
    juce::Label& label (const std::string& name) { return get<juce::Label> (name); }
    // A click arrives as a message, as the framework delivers it.
    void click (const std::string& name);
    bool lit (const std::string& name) { return key (name).getToggleState(); }

    // Types into a label as its editor would, committing with Return.
    void type (const std::string& name, const juce::String& text)
    {
        auto& l = label (name);
        l.showEditor();
        l.getCurrentTextEditor()->setText (text, false);
        l.hideEditor (false);
    }

    void tick() { editor.timerCallback(); }
    void wait (double seconds) { *time += seconds; }
    double now() const { return *time; }

    // The status row as shown: empty when hidden.
    juce::String status() { return editor.statusLabel.isVisible() ? editor.statusLabel.getText() : juce::String(); }
    const juce::String& postedText() const { return editor.statusText; }
    bool readoutsShown() const { return ! editor.readoutsHidden(); }

    const ReferenceEditor::ChooserRequest& chooser() const { return editor.chooserRequest; }
    bool chooserOpen() const { return editor.chooser != nullptr; }
    void answerChooser (const juce::File& file)
    {
        const auto request = editor.chooserRequest;
        editor.fileChosen (request.slot, request.relink, file);
    }

    juce::StringArray presetNames() const { return editor.presetNames; }
    bool copying() const { return editor.processor.copying(); }
    bool saving() const { return editor.processor.savingPreset(); }
    void closeSettings() { editor.overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }
    int overlayPage() const { return editor.overlay->isVisible() ? editor.overlay->currentPage() : -1; }
    MeterView& meters() { return editor.meters; }

    ReferenceEditor& editor;
    std::shared_ptr<double> time = std::make_shared<double> (1000.0);
    std::map<std::string, juce::Component*> parts;
};

// The dialog the window opened, or null.
inline juce::AlertWindow* openDialog()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

// Delivers every message posted so far, and those they post in turn, rounds deep: a click,
// a text change, a dialog's result, the end of a copy.
inline void deliverMessages (int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        while (! *delivered)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

inline void ReferenceEditorUser::click (const std::string& name)
{
    key (name).triggerClick();
    deliverMessages();
}

// Waits for a condition while delivering messages; the limit only guards against a hang.
template <typename Condition> bool waitUntil (Condition condition, int limitMs = 30000)
{
    for (int waited = 0; waited < limitMs && ! condition(); waited += 2)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return condition();
}

// Dialogs lay themselves out on the screen under the window; headless there is none, so a
// plain one stands in while a test runs.
class OneScreen
{
public:
    OneScreen() : saved (list().displays)
    {
        if (! list().displays.isEmpty())
            return;
        juce::Displays::Display screen;
        screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
        screen.isMain = true;
        list().displays.add (screen);
    }
    ~OneScreen() { list().displays = saved; }

private:
    static juce::Displays& list() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }
    juce::Array<juce::Displays::Display> saved;
};

// Counts the host notifications of a state change outside the parameters.
struct HostDisplayWatch : juce::AudioProcessorListener
{
    explicit HostDisplayWatch (juce::AudioProcessor& p) : processor (p) { p.addListener (this); }
    ~HostDisplayWatch() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }
    juce::AudioProcessor& processor;
    int count = 0;
};

// A processor under a fake host, a user's home in a temporary folder (the library lands in its
// music folder), a preset folder of its own, and the window at the default size.
class EditorAtWork : public ::testing::Test
{
protected:
    void SetUp() override { open(); }

    void open()
    {
        editor = std::make_unique<ReferenceEditor> (processor, presets.path());
        user = std::make_unique<ReferenceEditorUser> (*editor);
        user->tick();
    }

    void close()
    {
        user.reset();
        editor.reset();
    }

    void TearDown() override { close(); }

    float value (const char* id) const { return host.processor.parameters.getRawParameterValue (id)->load(); }

    juce::File song (const juce::String& name, double seconds = 2.0)
    {
        const auto file = files.file (name);
        EXPECT_TRUE (fixtures::writeAudio (file, fixtures::sine (48000.0, seconds, 330.0, 0.5f), 48000.0));
        return file;
    }

    // Loads a file into a slot and waits until it is loaded.
    void loaded (int slot, const juce::File& file) { ASSERT_TRUE (host.load (slot, file)); }

    stateTesting::TemporaryHome home;
    fixtures::TempFolder files, presets;
    OneScreen screen;
    Host host;
    ReferenceProcessor& processor = host.processor;
    std::unique_ptr<ReferenceEditor> editor;
    std::unique_ptr<ReferenceEditorUser> user;
};
