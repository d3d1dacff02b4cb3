#pragma once
// Names the calling thread for profilers and debuggers. Linux keeps at most
// 15 bytes and refuses a longer name outright, so the length is checked when
// the code is compiled rather than lost at run time.

#include <pthread.h>

#include <cstddef>

namespace qv {

template <std::size_t N>
void nameCurrentThread(const char (&name)[N])
{
    static_assert(N <= 16, "thread names are at most 15 characters on Linux");
    ::pthread_setname_np(::pthread_self(), name);
}

} // namespace qv
