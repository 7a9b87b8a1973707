# The LV2 description JUCE 7.0.5 generates names scale points in normalised units and the
# maintainer's address as a relative IRI. A small program of the project's own
# (tools/lv2meta, which has no CMakeLists.txt of its own) corrects the generated dsp.ttl
# right after JUCE's step, so every build of the bundle carries the corrected file.
add_executable(PelinquartLv2Metadata ${PROJECT_SOURCE_DIR}/tools/lv2meta/Lv2MetadataMain.cpp)
pelinquart_warnings(${PROJECT_SOURCE_DIR}/tools/lv2meta/Lv2MetadataMain.cpp)
target_compile_features(PelinquartLv2Metadata PRIVATE cxx_std_17)
# A build-time tool: link-time optimisation would only slow the build.
target_compile_options(PelinquartLv2Metadata PRIVATE -fno-lto)
target_link_options(PelinquartLv2Metadata PRIVATE -fno-lto)

add_dependencies(PelinquartReference_LV2 PelinquartLv2Metadata)
add_custom_command(TARGET PelinquartReference_LV2 POST_BUILD
  COMMAND PelinquartLv2Metadata "$<TARGET_FILE_DIR:PelinquartReference_LV2>"
  COMMENT "Correcting the LV2 description"
  VERBATIM)
