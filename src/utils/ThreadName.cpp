#include "utils/ThreadName.hpp"

#include <string>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#endif

namespace zid
{

void nameCurrentThread(std::string_view name) noexcept
{
#if defined(__linux__)
    // Linux keeps at most 15 bytes and a terminator.
    char buffer[16] = {};
    name.copy(buffer, sizeof(buffer) - 1);
    pthread_setname_np(pthread_self(), buffer);
#elif defined(__APPLE__)
    try
    {
        const std::string copy(name);
        pthread_setname_np(copy.c_str());
    }
    catch (...)
    {
        // Out of memory for the copy: the thread stays unnamed.
    }
#else
    (void)name;
#endif
}

} // namespace zid
