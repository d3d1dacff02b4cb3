// The sanitizers' settings, built into every executable of the sanitizer
// build (see cmake/Sanitizers.cmake), so a test runs alike under
// scripts/test, under ctest and by hand, and so does a program a test
// starts. The sanitizer runtime reads them before main; an ASAN_OPTIONS,
// LSAN_OPTIONS or UBSAN_OPTIONS in the environment adds to them or
// overrides one.

extern "C" {

// Stop at the first error; find leaks at exit; check the whole of every
// string handed to a string function. A fake stack for use after return
// costs much and finds nothing the other checks miss here.
const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:"
           "detect_stack_use_after_return=0";
}

const char* __lsan_default_options() { return "print_suppressions=0"; }

// Allocations that system libraries keep for the life of the process
// (caches built on first use). Library names only, never our code.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

} // extern "C"
