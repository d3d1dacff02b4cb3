# The sanitizer build (scripts/test builds build-asan/ with -fsanitize=...):
# every executable carries the sanitizers' settings (cmake/SanitizerDefaults.cpp),
# so a test runs alike under scripts/test, under ctest and by hand, and so
# does a program a test starts. Called once every target is defined.
function(qv_sanitizer_defaults)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    return()
  endif()
  foreach(target quorvane quorvane-app quorvane-bench test_core test_ui test_cli)
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
    endif()
  endforeach()
endfunction()
