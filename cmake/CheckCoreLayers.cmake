# Fails when the core library breaks its layering:
#  - an area includes an area of a higher level (see kLevels below);
#  - areas include each other in a cycle (also within one level);
#  - an area folder is not listed in kLevels;
#  - core includes QtGui, QtWidgets or QtConcurrent, or anything from src/ui;
#  - core converts a file name with QFile::encodeName/decodeName.
#
#   cmake -DCORE_DIR=<src/core> [-DSTAMP=<file>] -P CheckCoreLayers.cmake
#
# Run by the build before quorvane_core compiles (src/core/CMakeLists.txt).
# A new area gets a line here; a dependency that is sound but against the
# order means the order (not the check) is what needs changing.

cmake_minimum_required(VERSION 3.25)

# Lowest first. An area may include areas of its own or a lower level.
set(kLevels
  "foundation"
  "platform"
  "scan"
  "cleanup managed"
  "opportunities layout search history comparison apps evidence developer"
  "agent"
  "monitor diagnostics"
  "state"
)

if(NOT CORE_DIR)
  message(FATAL_ERROR "CheckCoreLayers: pass -DCORE_DIR=<src/core>")
endif()

set(level 0)
set(known "")
foreach(line IN LISTS kLevels)
  string(REPLACE " " ";" names "${line}")
  foreach(name IN LISTS names)
    set(level_${name} ${level})
    list(APPEND known ${name})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(problems "")
file(GLOB areas LIST_DIRECTORIES true RELATIVE "${CORE_DIR}" "${CORE_DIR}/*")
set(areaList "")
foreach(area IN LISTS areas)
  if(NOT IS_DIRECTORY "${CORE_DIR}/${area}")
    continue()
  endif()
  list(APPEND areaList ${area})
  if(NOT area IN_LIST known)
    list(APPEND problems "core/${area}: area not in the layer order (add it to cmake/CheckCoreLayers.cmake)")
    continue()
  endif()
  set(deps_${area} "")
  file(GLOB_RECURSE files "${CORE_DIR}/${area}/*.hpp" "${CORE_DIR}/${area}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH shown "${CORE_DIR}/.." "${file}")
    # File names are bytes: Qt's own conversion loses those that are not
    # UTF-8, so core names files through FileNameCodec only.
    if(NOT file MATCHES "/FileNameCodec\\.(hpp|cpp)$")
      file(STRINGS "${file}" lossy REGEX "QFile::(encode|decode)Name")
      if(lossy)
        list(APPEND problems "${shown}: names a file through QFile's conversion, not FileNameCodec")
      endif()
    endif()
    foreach(include IN LISTS includes)
      if(include MATCHES "[<\"](QtGui|QtWidgets|QtConcurrent|QtOpenGL|QtSvg)[/>]")
        list(APPEND problems "${shown}: core links Qt Core only: ${include}")
      elseif(include MATCHES "\"ui/")
        list(APPEND problems "${shown}: core never includes the widget layer: ${include}")
      elseif(include MATCHES "\"core/([A-Za-z0-9_]+)/")
        set(target ${CMAKE_MATCH_1})
        if(target STREQUAL area)
          continue()
        endif()
        if(NOT target IN_LIST known)
          list(APPEND problems "${shown}: includes an area not in the layer order: ${include}")
          continue()
        endif()
        if(level_${target} GREATER level_${area})
          list(APPEND problems "${shown}: ${area} (level ${level_${area}}) includes ${target} (level ${level_${target}}), an area above it: ${include}")
        endif()
        if(NOT target IN_LIST deps_${area})
          list(APPEND deps_${area} ${target})
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# Cycles: an include A -> B closes a cycle when A is reachable from B.
foreach(area IN LISTS areaList)
  set(reach_${area} ${deps_${area}})
  set(queue ${deps_${area}})
  while(queue)
    list(POP_FRONT queue next)
    foreach(dep IN LISTS deps_${next})
      if(NOT dep IN_LIST reach_${area})
        list(APPEND reach_${area} ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
endforeach()
set(edges "")
foreach(area IN LISTS areaList)
  foreach(dep IN LISTS deps_${area})
    if(area IN_LIST reach_${dep})
      list(APPEND edges "${area} -> ${dep}")
    endif()
  endforeach()
endforeach()
if(edges)
  string(REPLACE ";" ", " edges "${edges}")
  list(APPEND problems "include cycle between core areas: ${edges}")
endif()

if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "Core layering broken:\n  ${text}\n")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
