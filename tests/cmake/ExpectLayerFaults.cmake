# Runs the layer check over a planted widget tree and expects it to fail
# with exactly these faults: an include up the order, and two cycles, each
# named once (one of them between two areas of one level). Sound includes
# (search -> theme, search -> charts) are not reported.
#   cmake -DCHECK=<CheckLayers.cmake> -DTREE=<planted ui folder> -P ExpectLayerFaults.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DLAYER=ui -DLAYER_DIR=${TREE} -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree with a cycle:\n${out}")
endif()
set(expected
  "ui/theme/Kit.cpp: theme (level 0) includes shell (level 3), an area above it: #include \"ui/shell/Window.hpp\""
  "include cycle between ui areas: charts -> cleanup -> charts"
  "include cycle between ui areas: theme -> shell -> theme")
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the layer check's report: ${line}\n${out}")
  endif()
endforeach()
foreach(line "cleanup -> charts -> cleanup" "shell -> theme -> shell" "ui/search/")
  string(FIND "${out}" "${line}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the layer check reported more than the planted faults (${line}):\n${out}")
  endif()
endforeach()
