# One static library per layer of cmake/PelmoraLayers.cmake, each linking
# only the layers below it that the table names; the programs (programs/cli,
# programs/gui) and the Qt widgets (widgets/) are built by their own folders.
include(${CMAKE_CURRENT_LIST_DIR}/PelmoraLayers.cmake)

set(PELMORA_LIBRARY_LAYERS web ui service danmaku emby library download app)
foreach(entry IN LISTS PELMORA_LAYERS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 layer)
  if(NOT layer IN_LIST PELMORA_LIBRARY_LAYERS)
    continue()
  endif()
  list(LENGTH parts count)
  set(below "")
  if(count GREATER 1)
    list(GET parts 1 below)
    separate_arguments(below)
  endif()
  file(GLOB layer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
  add_library(pelmora_${layer} STATIC ${layer_sources})
  target_include_directories(pelmora_${layer} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(pelmora_${layer} PUBLIC pelmora_common_cfg Threads::Threads)
  foreach(lower IN LISTS below)
    target_link_libraries(pelmora_${layer} PUBLIC pelmora_${lower})
  endforeach()
endforeach()

target_compile_definitions(pelmora_web PUBLIC PELMORA_VERSION="${PROJECT_VERSION}")
# An installed program (one in this bindir) keeps its folders where a desktop
# keeps each kind (app/run_folders.h).
include(GNUInstallDirs)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/app/run_folders.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS PELMORA_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")
target_link_libraries(pelmora_web PRIVATE CURL::libcurl nlohmann_json::nlohmann_json
                      ZLIB::ZLIB PkgConfig::PCRE2)
target_link_libraries(pelmora_service PRIVATE OpenSSL::Crypto)
target_link_libraries(pelmora_danmaku PRIVATE pugixml::pugixml)
target_link_libraries(pelmora_library PRIVATE pugixml::pugixml)
target_link_libraries(pelmora_ui PRIVATE PkgConfig::QRENCODE)
target_link_libraries(pelmora_app PRIVATE SQLite::SQLite3)
include(${CMAKE_CURRENT_LIST_DIR}/PelmoraMedia.cmake)

# Everything below the programs, for the tests, tools and benchmarks.
add_library(pelmora_core INTERFACE)
target_link_libraries(pelmora_core INTERFACE pelmora_app)
