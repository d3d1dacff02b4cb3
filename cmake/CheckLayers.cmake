# Fails when a library breaks its layering:
#  - an area includes an area of a higher level (see the level lists below);
#  - areas include each other in a cycle (also within one level);
#  - an area folder is not listed in its layer's levels;
#  - core includes QtGui, QtWidgets or QtConcurrent, or anything from src/ui;
#  - core converts a file name with QFile::encodeName/decodeName;
#  - the widget layer includes a program (src/app, src/cli).
#
#   cmake -DLAYER=core|ui -DLAYER_DIR=<src/core or src/ui> [-DSTAMP=<file>] -P CheckLayers.cmake
#
# Run by the build before quorvane_core and quorvane_ui compile
# (src/core/CMakeLists.txt, src/ui/CMakeLists.txt). A new area gets a line
# here; a dependency that is sound but against the order means the order
# (not the check) is what needs changing.

cmake_minimum_required(VERSION 3.25)

# Lowest first. An area may include areas of its own or a lower level.
set(kCoreLevels
  "foundation"
  "platform"
  "scan"
  "cleanup managed"
  "opportunities layout search history comparison apps evidence developer"
  "agent"
  "monitor diagnostics"
  "state"
)
# theme: the theme and the shared widget kit every screen is built from;
# then the screens that use only the kit; then the screens that embed other
# screens' parts; the shell, which assembles them all, on top.
set(kUiLevels
  "theme"
  "charts cleanup comparison duplicates history managed monitor opportunities search settings"
  "apps developer evidence explore"
  "shell"
)

if(NOT LAYER_DIR OR NOT (LAYER STREQUAL "core" OR LAYER STREQUAL "ui"))
  message(FATAL_ERROR "CheckLayers: pass -DLAYER=core|ui -DLAYER_DIR=<src/core or src/ui>")
endif()
if(LAYER STREQUAL "core")
  set(levels ${kCoreLevels})
else()
  set(levels ${kUiLevels})
endif()

set(level 0)
set(known "")
foreach(line IN LISTS levels)
  string(REPLACE " " ";" names "${line}")
  foreach(name IN LISTS names)
    set(level_${name} ${level})
    list(APPEND known ${name})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(problems "")
file(GLOB areas LIST_DIRECTORIES true RELATIVE "${LAYER_DIR}" "${LAYER_DIR}/*")
set(areaList "")
foreach(area IN LISTS areas)
  if(NOT IS_DIRECTORY "${LAYER_DIR}/${area}")
    continue()
  endif()
  list(APPEND areaList ${area})
  if(NOT area IN_LIST known)
    list(APPEND problems "${LAYER}/${area}: area not in the layer order (add it to cmake/CheckLayers.cmake)")
    continue()
  endif()
  set(deps_${area} "")
  file(GLOB_RECURSE files "${LAYER_DIR}/${area}/*.hpp" "${LAYER_DIR}/${area}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH shown "${LAYER_DIR}/.." "${file}")
    # File names are bytes: Qt's own conversion loses those that are not
    # UTF-8, so core names files through FileNameCodec only.
    if(LAYER STREQUAL "core" AND NOT file MATCHES "/FileNameCodec\\.(hpp|cpp)$")
      file(STRINGS "${file}" lossy REGEX "QFile::(encode|decode)Name")
      if(lossy)
        list(APPEND problems "${shown}: names a file through QFile's conversion, not FileNameCodec")
      endif()
    endif()
    foreach(include IN LISTS includes)
      if(LAYER STREQUAL "core" AND include MATCHES "[<\"](QtGui|QtWidgets|QtConcurrent|QtOpenGL|QtSvg)[/>]")
        list(APPEND problems "${shown}: core links Qt Core only: ${include}")
      elseif(LAYER STREQUAL "core" AND include MATCHES "\"ui/")
        list(APPEND problems "${shown}: core never includes the widget layer: ${include}")
      elseif(include MATCHES "\"(app|cli)/")
        list(APPEND problems "${shown}: a library never includes a program: ${include}")
      elseif(include MATCHES "\"${LAYER}/([A-Za-z0-9_]+)/")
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
# Each cycle is named once, from an include that does not go down the order
# (every cycle has one): "theme -> shell -> theme".
foreach(area IN LISTS areaList)
  foreach(dep IN LISTS deps_${area})
    if(NOT area IN_LIST reach_${dep} OR level_${dep} LESS level_${area})
      continue()
    endif()
    # Within one level, both areas of a cycle go sideways: name it from the
    # first by name only.
    if(level_${dep} EQUAL level_${area} AND NOT area STRLESS dep)
      continue()
    endif()
    # Shortest way back from dep to area.
    set(seen ${dep})
    set(queue ${dep})
    set(from_${dep} "")
    while(queue)
      list(POP_FRONT queue next)
      if(next STREQUAL area)
        break()
      endif()
      foreach(step IN LISTS deps_${next})
        if(NOT step IN_LIST seen)
          list(APPEND seen ${step})
          set(from_${step} ${next})
          list(APPEND queue ${step})
        endif()
      endforeach()
    endwhile()
    set(cycle ${area})
    set(at ${area})
    while(NOT at STREQUAL dep)
      set(at ${from_${at}})
      list(PREPEND cycle ${at})
    endwhile()
    list(PREPEND cycle ${area})
    string(REPLACE ";" " -> " cycle "${cycle}")
    list(APPEND problems "include cycle between ${LAYER} areas: ${cycle}")
  endforeach()
endforeach()

if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "Layering of ${LAYER} broken:\n  ${text}\n")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
