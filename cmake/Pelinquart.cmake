# Helpers shared by the plug-in, its tools, tests and benchmarks.

# Warnings for the project's own sources only; JUCE's module sources keep their own settings.
function(pelinquart_warnings)
  set(flags -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(PELINQUART_WERROR)
    list(APPEND flags -Werror)
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

# Pelinquart::SharedCode: the plug-in's shared code for the programs around it. Linking it
# brings the static library (which already holds the JUCE modules) with everything it links,
# and the include directories and definitions it is compiled with. The modules reach it as
# private, link-only dependencies, so no program compiles them a second time.
function(pelinquart_add_shared_code plugin)
  add_library(PelinquartSharedCode INTERFACE)
  add_library(Pelinquart::SharedCode ALIAS PelinquartSharedCode)
  target_include_directories(PelinquartSharedCode INTERFACE
    $<TARGET_PROPERTY:${plugin},INCLUDE_DIRECTORIES>)
  target_compile_definitions(PelinquartSharedCode INTERFACE
    $<TARGET_PROPERTY:${plugin},COMPILE_DEFINITIONS>)
  target_link_libraries(PelinquartSharedCode INTERFACE ${plugin})
endfunction()

# A console program with a JUCE of its own that hosts the built VST3 bundle through JUCE's
# hosting, as a DAW does (the host tests, the instance benchmark).
function(pelinquart_add_vst3_host target)
  juce_add_console_app(${target} PRODUCT_NAME "${target}" VERSION 1.0.0)
  target_compile_definitions(${target} PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STANDALONE_APPLICATION=1
    PELINQUART_VST3_BUNDLE="${PELINQUART_VST3_BUNDLE}")
  target_link_libraries(${target} PRIVATE
    juce::juce_audio_processors juce::juce_audio_utils
    juce::juce_recommended_config_flags
    PkgConfig::CODECS Pelinquart::FakeHost)
  add_dependencies(${target} PelinquartReference_VST3)
endfunction()
