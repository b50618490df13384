# NanoVG (with fontstash and stb_truetype) from Debian's dpf-source, compiled as C++.
# The rendering back end (GL2) is compiled by whoever creates the GL context.
if(NOT TARGET tarnel_nanovg)
  set(KELVANE_NANOVG_DIR /usr/share/dpf/dgl/src/nanovg CACHE PATH "Folder of nanovg.c and nanovg.h")
  if(NOT EXISTS ${KELVANE_NANOVG_DIR}/nanovg.c)
    message(FATAL_ERROR "NanoVG not found in ${KELVANE_NANOVG_DIR} (install dpf-source)")
  endif()
  set(nanovg_copy ${CMAKE_BINARY_DIR}/nanovg/nanovg.cpp)
  configure_file(${KELVANE_NANOVG_DIR}/nanovg.c ${nanovg_copy} COPYONLY)
  add_library(tarnel_nanovg STATIC ${nanovg_copy})
  target_include_directories(tarnel_nanovg SYSTEM PUBLIC ${KELVANE_NANOVG_DIR})
  target_compile_options(tarnel_nanovg PRIVATE -w)
  target_link_libraries(tarnel_nanovg PUBLIC m)
endif()
