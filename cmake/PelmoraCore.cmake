# The Qt-free core: every .cpp of the subsystem folders, one static library.
set(PELMORA_CORE_DIRS web service library download danmaku emby ui app)
set(PELMORA_CORE_SOURCES "")
foreach(dir IN LISTS PELMORA_CORE_DIRS)
  file(GLOB dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND PELMORA_CORE_SOURCES ${dir_sources})
endforeach()

add_library(pelmora_core STATIC ${PELMORA_CORE_SOURCES})
target_include_directories(pelmora_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(pelmora_core PUBLIC PELMORA_VERSION="${PROJECT_VERSION}")
target_link_libraries(pelmora_core
  PUBLIC pelmora_common_cfg Threads::Threads
  PRIVATE CURL::libcurl nlohmann_json::nlohmann_json pugixml::pugixml
          OpenSSL::Crypto ZLIB::ZLIB PkgConfig::PCRE2)
