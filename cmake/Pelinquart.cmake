# Helpers shared by the plug-in, its tools, tests and benchmarks.

# Warnings for the project's own sources only; JUCE's module sources keep their own settings.
function(pelinquart_warnings)
  set(flags -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(PELINQUART_WERROR)
    list(APPEND flags -Werror)
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

pkg_check_modules(PLATFORM_LIBS REQUIRED IMPORTED_TARGET alsa freetype2 libpng zlib libjpeg)

# Links a program against the plug-in's shared code (a static library that already holds
# the JUCE modules), without compiling the modules a second time.
function(pelinquart_use_shared_code target)
  add_dependencies(${target} PelinquartReference)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:PelinquartReference,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE
    $<TARGET_PROPERTY:PelinquartReference,COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE
    $<TARGET_FILE:PelinquartReference>
    PelinquartResources
    PkgConfig::EBUR128 PkgConfig::CODECS PkgConfig::PLATFORM_LIBS
    pthread dl rt)
endfunction()
