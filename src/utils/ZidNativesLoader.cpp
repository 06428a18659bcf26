/*
 * Loads and binds the native library under one lock, with a flag that turns each call after a
 * success into a no-op.
 */
#include "utils/ZidNativesLoader.hpp"

#include "utils/NativeOps.hpp"
#include "utils/SharedLibraryLoader.hpp"

#include <mutex>

namespace zid
{
namespace
{

struct NativesState
{
    std::recursive_mutex lock;
    bool nativesLoaded = false;
};

NativesState& nativesState()
{
    static NativesState instance;
    return instance;
}

} // namespace

void ZidNativesLoader::load()
{
    NativesState& s = nativesState();
    const std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.nativesLoaded)
    {
        return;
    }
    SharedLibraryLoader loader;
    loader.load("zid");
    // No handle where nothing is loaded (IOS links its natives statically and binds them itself).
    if (void* handle = SharedLibraryLoader::getLibraryHandle("zid"))
    {
        NativeOps::bindLibrary(handle);
    }
    // Set last, so an exception from loading or binding leaves it false and the next call starts
    // over.
    s.nativesLoaded = true;
}

bool ZidNativesLoader::isNativesLoaded()
{
    NativesState& s = nativesState();
    // Blocks while another thread is inside load, then reports the outcome.
    const std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.nativesLoaded;
}

} // namespace zid
