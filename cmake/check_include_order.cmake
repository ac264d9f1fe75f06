# Fails when a library folder includes a header of a folder that comes later in the build order.
# Usage: cmake -DSOURCE_DIR=<source tree> -P check_include_order.cmake
#
# Each chain lists folders from first to last. A folder may include its own headers and those of the
# folders before it in its chain; include/ holds the public headers and is first in every chain.
# The engine (core) reaches the halftone library and the raster pass engine only through their
# public headers in include/, so it includes nothing from their folders.
set(chains
  "include,core,output"
  "include,htlib,colour,colour_pd,colour_white,halftone"
  "include,passengine")
# Header-only readers shared by every resource parser, and the kernels' choice of vector form. Any
# folder but include/ may use them, and they themselves use only the public headers and each other.
set(shared_headers core/byte_order.h core/resource_cursor.h core/cpu_vector.h)

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a directory: '${SOURCE_DIR}'")
endif()

set(folders)
foreach(chain IN LISTS chains)
  string(REPLACE "," ";" chain_folders "${chain}")
  set(before)
  foreach(folder IN LISTS chain_folders)
    list(APPEND before ${folder})
    list(APPEND allowed_${folder} ${before})
    list(APPEND folders ${folder})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  list(REMOVE_DUPLICATES allowed_${folder})
endforeach()

# The file an include names, relative to SOURCE_DIR, as the compiler finds it with the library's
# include path (the includer's folder for quoted names, then include/, then the source root);
# empty for a header outside the tree (the standard library).
function(resolve_include includer delimiter name out)
  set(candidates)
  if(delimiter STREQUAL "\"")
    get_filename_component(includer_dir "${includer}" DIRECTORY)
    list(APPEND candidates "${includer_dir}/${name}")
  endif()
  list(APPEND candidates "include/${name}" "${name}")
  foreach(candidate IN LISTS candidates)
    cmake_path(SET path NORMALIZE "${SOURCE_DIR}/${candidate}")
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
      set(${out} "${relative}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(violations)
set(file_count 0)
set(include_count 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.inc"
    "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR file_count "${file_count} + 1")
    if(source IN_LIST shared_headers)
      set(allowed include)
    else()
      set(allowed ${allowed_${folder}})
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      resolve_include("${source}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" target)
      if(target STREQUAL "")
        continue()
      endif()
      math(EXPR include_count "${include_count} + 1")
      if(target IN_LIST shared_headers AND NOT folder STREQUAL "include")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" target_folder "${target}")
      if(NOT target MATCHES "/" OR NOT target_folder IN_LIST allowed)
        string(REPLACE ";" " " allowed_text "${allowed}")
        list(APPEND violations "  ${source} includes ${target} (${source} may include: ${allowed_text})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(file_count EQUAL 0)
  message(FATAL_ERROR "no library sources found under ${SOURCE_DIR}")
endif()
if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "includes against the build order:\n${text}")
endif()
message(STATUS "${include_count} includes in ${file_count} files follow the build order")
