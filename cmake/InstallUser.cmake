# Installs the plug-in's bundles where Linux hosts look for them and the comparison tool on the
# user's PATH, or removes all three. The tool gets a name of its own: ImageMagick owns
# "compare" on many systems.
#   cmake -DACTION=install|uninstall -DVST3=bundle -DLV2=bundle -DTOOL=program -P InstallUser.cmake
set(home "$ENV{HOME}")
if(home STREQUAL "")
  message(FATAL_ERROR "HOME is not set")
endif()
set(vst3 "${home}/.vst3/Pelinquart Reference.vst3")
set(lv2 "${home}/.lv2/Pelinquart Reference.lv2")
set(tool "${home}/.local/bin/pelinquart-compare")

file(REMOVE_RECURSE "${vst3}" "${lv2}" "${tool}")
if(ACTION STREQUAL "uninstall")
  message(STATUS "Removed ${vst3}, ${lv2} and ${tool}")
  return()
endif()

file(MAKE_DIRECTORY "${home}/.vst3" "${home}/.lv2" "${home}/.local/bin")
file(COPY "${VST3}/" DESTINATION "${vst3}")
file(COPY "${LV2}/" DESTINATION "${lv2}")
file(COPY_FILE "${TOOL}" "${tool}")
message(STATUS "Installed ${vst3}, ${lv2} and ${tool}")
if(NOT ":$ENV{PATH}:" MATCHES ":${home}/.local/bin/?:")
  message(STATUS "${home}/.local/bin is not on your PATH yet: log in again, or add it in ~/.profile")
endif()
