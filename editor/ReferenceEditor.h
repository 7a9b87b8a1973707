#pragma once

#include "analysis/AnalyzerPanel.h"
#include "analysis/ReferenceWaveform.h"
#include "analysis/SpectrumView.h"
#include "editor/DialogSkin.h"
#include "editor/PresetWell.h"
#include "editor/SettingsOverlay.h"
#include "editor/WindowFitting.h"
#include "look/ApprovedKeyLayer.h"
#include "look/ApprovedKeys.h"
#include "look/PremiumSkin.h"
#include "look/PresetSkin.h"
#include "look/SettingsSkin.h"
#include "metering/MeterView.h"
#include "processor/ReferenceProcessor.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The plug-in's window: the spectrum and meters with the keys around them in a detailed or a
// simple view, the waveform of the current reference, and the settings overlay with its pages.
// It pulls everything it shows from the processor on a 25 Hz timer.
class ReferenceEditor : public juce::AudioProcessorEditor, private juce::Timer, public juce::FileDragAndDropTarget
{
public:
    // The four keys of one reference slot; only `slot` sits in the main view.
    struct Card
    {
        juce::TextButton slot, load, keep, remove;
    };

    // presetFolder == juce::File() means the processor's own preset folder.
    ReferenceEditor (ReferenceProcessor&, juce::File presetFolder);
    ~ReferenceEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void paintOverChildren (juce::Graphics&) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int x, int y) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

    // Toggles between the normal size and the screen-filling one ("Fit" / "Restore").
    void fitWindow();
    // Opens the settings overlay at page 0 "Analyzer", 1 "References", 2 "Metering", 3 "Presets".
    void openSettings (int page);

    // The readout row's caption for the host's sample rate, e.g. "HOST SYNC  /  44.1 kHz".
    static juce::String hostSyncCaption (double sampleRate);

private:
    friend struct ReferenceEditorProbe; // the editor's tests look at the layout through it

    void timerCallback() override;

    // construction
    void setupMainKeys();
    void colourButtons();
    void addMainChildren();
    void buildPages();
    void buildReferencePage();
    void buildMeteringPage();
    void buildPresetsPage();
    void createOverlay();
    void attachArtwork();
    void attachActions(); // the controls' callbacks

    // layout
    void layoutHeaderLinks (bool simple, int W, int H, int m);
    void showDetailedControls (bool visible);
    void layoutSimpleStrip (int W, int m);
    void layoutDetailed (int W, int H, int m, int hb, int t, int ch, int cw);
    void layoutHeaderKeys (int W, int y);
    void layoutBandRow (int m, int yb);
    void layoutPlotKeys();
    bool plotKeysFit = false; // the spectrum leaves them room under its header
    void layoutWaveformRow (int H, int m, int t, int ch, int cw);
    void layoutReferenceControls();
    void layoutReferencePage();
    void layoutMeteringPage();
    void layoutPresetsPage();
    void finishLayout();

    // painting
    void paintBackground (juce::Graphics&);
    void paintBrand (juce::Graphics&, int W, int H);
    void paintReadouts (juce::Graphics&);
    void paintHearing (juce::Graphics&);
    bool readoutsHidden() const;
    juce::String referenceReadout() const;
    juce::String mixReadout() const;
    juce::String readoutsText() const;
    juce::Rectangle<int> readoutRow() const;
    void refreshReadouts();

    // window fitting
    void fitToDisplay (const juce::Displays::Display*, std::optional<juce::Rectangle<int>> frame = std::nullopt);
    void requestSize (EditorSize, juce::Point<int> topLeft, std::optional<juce::Rectangle<int>> frame);
    void checkFit();
    void nudgeHostFrame();
    void completeFit();
    void declareLimits();
    void storeSize (EditorSize);

    void refreshAb();
    int currentSlot() const;
    float raw (const char* id) const;
    std::array<juce::TextButton*, 12> mainKeys();
    std::vector<juce::TextButton*> directTextButtons() const;

    // Artwork and skins come first: constructed before and destroyed after every control.
    ApprovedKeys art;
    ApprovedKeyLayer artLayer;
    PremiumSkin skin;
    PresetSkin presetSkin;
    SettingsSkin settingsSkin;

    juce::File presetFolder;
    ReferenceProcessor& processor;
    IdleMessageThread::OpenWindow openWindow; // JUCE's message thread keeps its default pace

    SpectrumView spectrum;
    MeterView meters;
    AnalyzerPanel analyzer;
    ReferenceWaveform waveform;

    juce::Image panelImage, widePanelImage, brandImage, rimImage;
    juce::Image background; // panel, brand and rim at the current size and view, made by paint

    SettingsSurface referencePage;
    juce::Viewport referenceViewport;
    juce::Component referenceContent;
    ScrollableSettingsSurface meteringPage, presetsPage;
    SettingsCog cog;
    std::unique_ptr<SettingsOverlay> overlay;

    juce::TextButton previousPresetButton { "Previous preset" }, nextPresetButton { "Next preset" };
    juce::StringArray presetNames;
    std::array<juce::Label, ReferenceProcessor::numSlots> slotLabels;
    std::array<juce::Label, 3> sectionHeadings;
    std::array<Card, ReferenceProcessor::numSlots> cards;
    juce::Label statusLabel;
    PresetWell presetBox;
    juce::ComboBox listenBox, slopeBox;

    // main keys
    juce::TextButton simpleButton { "Simple" }, loadButton { "Load" }, aButton { "A  MIX" }, bButton { "B  REFERENCE" },
        stereoButton { "Stereo" }, monoButton { "Mono" }, sidesButton { "Sides" }, safeButton { "Safe compare" },
        saveButton { "Save" }, fitButton { "Fit" }, matchButton { "Match ref to mix" },
        resetMetersButton { "Reset meters" };

    // page "References"
    juce::Label libraryTitle;
    juce::Slider trimSlider;
    juce::TextButton pageSafeButton { "Safe compare" }, pageMatchButton { "Match ref to mix" },
        clearMatchButton { "Clear match" };
    juce::Label lowLabel, highLabel;
    juce::TextButton editButton { "Edit" }, setInButton { "Set in" }, setOutButton { "Set out" }, loopButton { "Loop" },
        offsetButton { "Offset" }, alignButton { "Align here" };
    // page "Analyzer"
    juce::TextButton freezeButton { "Freeze" }, holdButton { "Hold" }, resetSpectrumButton { "Reset spectrum" };
    // page "Metering"
    juce::Label meteringNote;
    juce::ComboBox meterSourceBox;
    juce::ToggleButton resetOnSeekOption { "Reset measurements on DAW seek or loop" };
    juce::TextButton pageResetMetersButton { "Reset meters" }, detailedButton { "Detailed readings" };
    // page "Presets"
    juce::Label collectionsTitle, collectionsNote, savedCollectionCaption;
    juce::ComboBox savedCollectionBox;
    juce::Label presetNameCaption;
    juce::TextEditor presetName;
    juce::TextButton savePresetButton { "Save preset" };
    juce::Label presetStatus;

    std::array<juce::TextButton, 7> bandButtons;    // "SUB" .. "AIR", then "FULL"
    std::array<juce::TextButton, 6> sectionButtons; // "Full track", then the five sections
    juce::TextButton stereoViewButton { "STEREO" }, midSideViewButton { "M/S" };
    // on the plot: the difference trace and its smoothing and scale, and the analyser's own keys
    juce::TextButton differenceKey { "DIFF" }, differenceSmoothingKey { "1/3 OCT" }, differenceRangeKey,
        plotFreezeKey { "FREEZE" }, plotHoldKey { "HOLD" }, plotResetKey { "RESET" };
    std::array<juce::TextButton*, 6> plotKeys();
    void toggleDifference();
    void stepDifferenceSmoothing();
    void toggleDifferenceRange();

    std::unique_ptr<juce::FileChooser> chooser;
    juce::TooltipWindow tooltips { this, 600 };

    juce::Rectangle<int> contentArea; // spectrum plus meters, from the layout, for the painting
    juce::Rectangle<int> hearingArea; // the simple view's words for the side heard

    // window fitting
    bool fitted = false;
    EditorSize unfittedSize;
    juce::Rectangle<int> unfittedFrame;
    struct PendingFit
    {
        bool active = false;
        EditorSize from, target;
        std::optional<juce::Rectangle<int>> frame; // the host's, before the request
        juce::Point<int> topLeft;                  // where the frame goes to stay on the display
        int ticks = 0;                             // of the editor's timer since the request
        bool again = false;                        // Fit or Restore pressed while waiting
    } pendingFit;
    bool openedSmaller = false; // than the stored size, to fit the display
    EditorSize openedSize;
    juce::Rectangle<int> declaredBounds; // of the window, when its size limits were last declared
    int limitsTicks = 0;                 // the declaration is checked every few ticks
    static constexpr int limitsCheckTicks = 10;
    bool ready = false;
    void* hostWindow = nullptr;
    bool windowShown = false;
    bool needsRaise = true;

    bool sawPlaying = false, sawEnded = false; // at the last tick, for the playback messages
    juce::String statusText;
    double statusExpiry = 0.0;
    juce::String loadedPreset; // the preset the well showed before a load, back after a failed one
    std::array<int, ReferenceProcessor::numSlots> noticesSeen {};
    juce::String shownReadouts; // what the readout row last showed; empty while hidden
    int litDropSlot = -1;       // the slot a drag in progress would fill first
    juce::String pendingReplace;

    //==========================================================================================
    // What the window does: the controls' actions, the 25 Hz status and refresh, reference files
    // and presets (ReferenceEditorActions.cpp, ReferenceEditorStatus.cpp, ReferenceEditorFiles.cpp).

    friend struct ReferenceEditorUser; // the tests use the window through it as a user does

    // actions
    void releaseFocusFromControls();
    void letEscapeThrough();
    void toggleParameter (const char* id);
    void toggleSafeComparison();
    void requestMatch();
    void chooseBand (int index);
    void editBounds();
    void chooseSection (int key);
    void moveSectionEdge (bool start);
    void editOffset();
    void alignHere();
    void aligned (int slot);
    void sectionDragged (int slot, int section);
    void editSection();
    void openDialog (std::unique_ptr<juce::AlertWindow>,
                     std::function<void (ReferenceEditor&, juce::AlertWindow&)> save);
    void resetSpectrum();
    void resetMeters();
    void toggleSimpleView();

    // status
    void message (const juce::String& text);
    double now() const;
    void refreshSlots (const std::array<ReferenceProcessor::Model, ReferenceProcessor::numSlots>&, int current);
    void showNotices (const std::array<ReferenceProcessor::Model, ReferenceProcessor::numSlots>&);
    void refreshToggles (const ReferenceProcessor::Model&);
    void refreshPlotKeys();
    void refreshBoundaries();
    void refreshSections (const ReferenceProcessor::Model&);
    void reportMatch (int current);
    void reportPlayback (const ReferenceProcessor::Model&, int current);
    bool referenceEnded (const ReferenceProcessor::Model&) const;
    void refreshStatusRow (const ReferenceProcessor::Model&);
    void placeStatus (const juce::String& text);
    static juce::String boundaryText (float hz);

public:
    // "Ref 1 ended at 3:00"
    static juce::String endedText (int slot, double seconds);
    // Seconds from "90", "-12.25", "1:30" or "1:02:03.5"; false for anything else.
    static bool parseTime (const juce::String& text, double& seconds);

private:
    // files and presets
    void chooseFile (int slot, bool relink);
    void fileChosen (int slot, bool relink, const juce::File&);
    juce::Array<juce::File> openableFiles (const juce::StringArray& paths) const;
    int dropSlotAt (juce::Point<int>) const;
    juce::RectangleList<int> dropAreas (int slot) const;
    void lightDropTarget (int slot);
    void loadSlot (int slot, const juce::File&, bool keepSettings);
    void removeSlot (int slot);
    void keepCopy (int slot);
    void copyFinished (bool copied, const juce::String& text);
    void refreshPresets();
    void stepPreset (int delta);
    void loadSelectedPreset();
    void showPreset (const juce::String& name);
    void choosePresetFromPage();
    void prefillPresetName();
    void presetNameEdited();
    void savePresetClicked();
    void presetSaved (const juce::String& name, bool renamed, bool saved, const juce::String& error);

    std::function<double()> clock; // seconds; unset, the high-resolution millisecond counter

    // What the open chooser was asked for, and whether it shows itself (the tests answer it).
    struct ChooserRequest
    {
        int slot = -1;
        bool relink = false;
        juce::String title;
        juce::File start;
        juce::String patterns;
    };
    ChooserRequest chooserRequest;
    bool chooserOnScreen = true;

    // The open dialog closes with the window: it is drawn by the window's own dialog skin.
    DialogSkin dialogSkin;
    struct OpenDialog
    {
        juce::Component::SafePointer<juce::AlertWindow> window;
        ~OpenDialog() { delete window.getComponent(); }
    };
    OpenDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceEditor)
};
