# FFmpeg loads with the media module only: the libraries each of PROGRAMS
# loads at its start (as ldd lists them, the indirect ones included) name no
# libavformat, libavcodec or libavutil, while MODULE's do (so a change in
# ldd's output cannot make the check pass by matching nothing).
# Run as: cmake -DMODULE=<libpelmora-media.so> -DPROGRAMS=<a;b;...> -P cmake/CheckMediaLinks.cmake
cmake_minimum_required(VERSION 3.25)
find_program(LDD ldd REQUIRED)
# A line of ldd's listing that names one of FFmpeg's libraries.
set(ffmpeg_line "[^\n]*libav(format|codec|util)\\.so[^\n]*")

# The libraries `file` loads at start, one a line, into `out`.
function(loaded_libraries file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is not built")
  endif()
  execute_process(COMMAND ${LDD} ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "ldd ${file} failed: ${listing}")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

loaded_libraries("${MODULE}" listing)
if(NOT listing MATCHES "${ffmpeg_line}")
  message(FATAL_ERROR "${MODULE} loads no FFmpeg library; ldd lists:\n${listing}")
endif()

set(failed 0)
foreach(program IN LISTS PROGRAMS)
  loaded_libraries("${program}" listing)
  string(REGEX MATCHALL "${ffmpeg_line}" lines "${listing}")
  if(lines)
    string(REPLACE ";" "\n  " lines "${lines}")
    message("${program} loads FFmpeg at its start:\n  ${lines}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} program(s) load FFmpeg at their start")
endif()
list(LENGTH PROGRAMS count)
message(STATUS "${count} programs start without FFmpeg")
