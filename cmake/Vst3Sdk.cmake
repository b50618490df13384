# The VST3 SDK as one static library, compiled once with its own flags.
# Only the pieces the host and the test plug-ins use are built. RELEASE=1 in every
# configuration: with DEVELOPMENT=1 each failed SDK assertion traps on Linux.
set(KELVANE_VST3_SDK_DIR /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
    CACHE PATH "Folder of the VST3 SDK (pluginterfaces, base, public.sdk)")

if(NOT EXISTS ${KELVANE_VST3_SDK_DIR}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "VST3 SDK not found at ${KELVANE_VST3_SDK_DIR} (set KELVANE_VST3_SDK_DIR)")
endif()

set(_sdk ${KELVANE_VST3_SDK_DIR})
add_library(tarnel_vst3sdk STATIC
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/pluginterfaces/base/conststringtable.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/fdebug.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
  # Interface IDs the SDK copy declares but never defines.
  ${PROJECT_SOURCE_DIR}/host/vst3sdk/MissingIids.cpp)
target_include_directories(tarnel_vst3sdk SYSTEM PUBLIC ${_sdk})
target_compile_definitions(tarnel_vst3sdk PUBLIC RELEASE=1)
target_compile_options(tarnel_vst3sdk PRIVATE -w -fvisibility=hidden)
set_target_properties(tarnel_vst3sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
kelvane_plugin_boundary(tarnel_vst3sdk)
target_link_libraries(tarnel_vst3sdk PUBLIC Threads::Threads)
unset(_sdk)
