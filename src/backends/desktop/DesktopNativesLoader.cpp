/*
 * Forwards the desktop backend's native library loading to the shared loader.
 */
#include "backends/desktop/DesktopNativesLoader.hpp"

#include "utils/ZidNativesLoader.hpp"

namespace zid
{

void DesktopNativesLoader::load()
{
    ZidNativesLoader::load();
}

} // namespace zid
