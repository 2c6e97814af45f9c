# The FFmpeg module, libpelmora-media.so: the code of download/media/, the
# only code of ours that links libav*. pelmora_download loads it on first use
# (download/media_module.h), so that programs that never read media start
# without FFmpeg's libraries.
include(GNUInstallDirs)

file(GLOB media_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/download/media/*.cpp)
add_library(pelmora-media MODULE ${media_sources})
target_include_directories(pelmora-media PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(pelmora-media PRIVATE pelmora_common_cfg Threads::Threads PkgConfig::LIBAV)
# Only the entry is exported; the module's own copies of our names bind
# inside it.
set_target_properties(pelmora-media PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
# A symbol the module lacks fails its link, not its load. Sanitizer runtimes
# come from the program, so those builds leave them undefined.
if(NOT PELMORA_SANITIZE)
  target_link_options(pelmora-media PRIVATE LINKER:-z,defs)
endif()
install(TARGETS pelmora-media LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/pelmora)

target_link_libraries(pelmora_download PRIVATE ${CMAKE_DL_LIBS})
# The build tree's programs load the module from where it is built.
add_dependencies(pelmora_download pelmora-media)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/download/media_module.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS
  PELMORA_BUILD_TREE="${CMAKE_BINARY_DIR}"
  PELMORA_MEDIA_MODULE_BUILT="$<TARGET_FILE:pelmora-media>"
  PELMORA_MEDIA_MODULE_LIBDIR="${CMAKE_INSTALL_LIBDIR}"
  PELMORA_MEDIA_MODULE_INSTALLED="${CMAKE_INSTALL_FULL_LIBDIR}/pelmora/$<TARGET_FILE_NAME:pelmora-media>")
