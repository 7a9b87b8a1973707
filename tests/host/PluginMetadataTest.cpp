#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

// JUCE's LV2 host carries its own copy of lilv, linked into this program; the test reads the
// built bundle with it, as an LV2 host does.
#include <lilv/lilv.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <map>
#include <memory>
#include <vector>

// What hosts read about the plug-in before they load it: the VST3 factory and the LV2 files.
namespace
{
const juce::File lv2Bundle = juce::File (PELINQUART_LV2_FOLDER).getChildFile ("Pelinquart Reference.lv2");

// The bundle as an LV2 host's RDF world sees it. Nodes made here live as long as the world.
class Lv2World
{
public:
    Lv2World()
    {
        bundle = node (lilv_new_file_uri (world, nullptr, (lv2Bundle.getFullPathName() + "/").toRawUTF8()));
        lilv_world_load_bundle (world, bundle);
        lilv_world_load_resource (world, uri (PELINQUART_LV2_URI)); // the plug-in's data files
    }

    ~Lv2World()
    {
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    const LilvNode* uri (const char* text) { return node (lilv_new_uri (world, text)); }

    // The single value of a property, or null.
    const LilvNode* get (const LilvNode* subject, const char* property)
    {
        return node (lilv_world_get (world, subject, uri (property), nullptr));
    }

    std::vector<const LilvNode*> all (const LilvNode* subject, const char* property, const LilvNode* object = nullptr)
    {
        std::vector<const LilvNode*> found;
        auto* matches = lilv_world_find_nodes (world, subject, uri (property), object);
        LILV_FOREACH (nodes, i, matches)
        found.push_back (node (lilv_node_duplicate (lilv_nodes_get (matches, i))));
        lilv_nodes_free (matches);
        return found;
    }

    void load (const LilvNode* resource) { lilv_world_load_resource (world, resource); }

    const LilvPlugin* plugin()
    {
        return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (PELINQUART_LV2_URI));
    }

    const LilvNode* node (LilvNode* n)
    {
        if (n != nullptr)
            nodes.push_back (n);
        return n;
    }

private:
    LilvWorld* world = lilv_world_new();
    const LilvNode* bundle = nullptr;
    std::vector<LilvNode*> nodes;
};

constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* lv2Parameter = "http://lv2plug.in/ns/lv2core#Parameter";
constexpr const char* lv2Minimum = "http://lv2plug.in/ns/lv2core#minimum";
constexpr const char* lv2Maximum = "http://lv2plug.in/ns/lv2core#maximum";
constexpr const char* lv2ScalePoint = "http://lv2plug.in/ns/lv2core#scalePoint";
constexpr const char* uiResize = "http://lv2plug.in/ns/extensions/ui#resize";
constexpr const char* uiNoUserResize = "http://lv2plug.in/ns/extensions/ui#noUserResize";
constexpr const char* uiFixedSize = "http://lv2plug.in/ns/extensions/ui#fixedSize";

juce::String text (const LilvNode* node)
{
    return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
}

// The plug-in's own parameters, as a VST3 host sees them.
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, PELINQUART_VST3_BUNDLE);
    juce::String error;
    return types.isEmpty() ? nullptr : format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}
} // namespace

TEST (PluginMetadata, Lv2ScalePointsNameTheChoiceThePluginApplies)
{
    // A host that builds a menu from the scale points sends the point's value as it stands.
    // It must lie in the parameter's range and select the choice the point is named after.
    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr) << "no plug-in in " << PELINQUART_VST3_BUNDLE;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : vst3->getParameters())
        byName[p->getName (1024)] = p;

    Lv2World lv2;
    int parameters = 0, points = 0;
    for (const auto* parameter : lv2.all (nullptr, rdfType, lv2.uri (lv2Parameter)))
    {
        const auto scalePoints = lv2.all (parameter, lv2ScalePoint);
        if (scalePoints.empty())
            continue;
        const auto name = text (lv2.get (parameter, rdfsLabel));
        SCOPED_TRACE (name.toStdString());
        auto* hosted = byName[name];
        ASSERT_NE (hosted, nullptr);
        const float low = lilv_node_as_float (lv2.get (parameter, lv2Minimum));
        const float high = lilv_node_as_float (lv2.get (parameter, lv2Maximum));
        ASSERT_GT (high, low);
        EXPECT_EQ ((int) scalePoints.size(), hosted->getNumSteps());

        for (const auto* point : scalePoints)
        {
            const auto label = text (lv2.get (point, rdfsLabel));
            const float value = lilv_node_as_float (lv2.get (point, rdfValue));
            EXPECT_GE (value, low) << label;
            EXPECT_LE (value, high) << label;
            EXPECT_EQ (hosted->getText ((value - low) / (high - low), 1024), label) << "at " << value;
            ++points;
        }
        ++parameters;
    }
    // Six switches and seven choices: slot, mode, band, slope, monitor, view and FFT size.
    EXPECT_EQ (parameters, 13);
    EXPECT_GT (points, 30);
}

// A host that reads the UI's description must take the window for a resizable one.
TEST (PluginMetadata, Lv2WindowIsResizable)
{
    Lv2World lv2;
    const auto* ui = lv2.uri (PELINQUART_LV2_URI ":UI");
    lv2.load (ui);
    const auto optional = lv2.all (ui, "http://lv2plug.in/ns/lv2core#optionalFeature");
    ASSERT_FALSE (optional.empty()) << "ui.ttl was not read";
    EXPECT_EQ (lv2.all (ui, "http://lv2plug.in/ns/lv2core#optionalFeature", lv2.uri (uiResize)).size(), 1u);
    for (const char* property :
         { "http://lv2plug.in/ns/lv2core#optionalFeature", "http://lv2plug.in/ns/lv2core#requiredFeature",
           "http://lv2plug.in/ns/lv2core#extensionData" })
        for (const char* fixed : { uiNoUserResize, uiFixedSize })
            EXPECT_TRUE (lv2.all (ui, property, lv2.uri (fixed)).empty()) << property << " " << fixed;
}

TEST (PluginMetadata, VendorHasAWebsiteAndAnAddress)
{
    Lv2World lv2;
    const auto* plugin = lv2.plugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (text (lv2.node (lilv_plugin_get_author_name (plugin))), "Pelinquart");
    EXPECT_EQ (text (lv2.node (lilv_plugin_get_author_homepage (plugin))), "https://pelinquart.invalid");
    EXPECT_EQ (text (lv2.node (lilv_plugin_get_author_email (plugin))), "mailto:support@pelinquart.invalid");

    const auto binary =
        juce::File (PELINQUART_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Pelinquart Reference.so");
    auto* module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    const auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    const auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
    const auto factoryOf = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
    ASSERT_TRUE (entry != nullptr && exit != nullptr && factoryOf != nullptr);
    ASSERT_TRUE (entry (module));

    auto* factory = factoryOf();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo info;
    EXPECT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Pelinquart");
    EXPECT_STREQ (info.url, "https://pelinquart.invalid");
    EXPECT_STREQ (info.email, "support@pelinquart.invalid");
    factory->release();
    exit();
    dlclose (module);
}
