// The preferences document reader over arbitrary bytes: only the engine's runtime error may
// escape, and whatever entries it read before stopping, written back as a document, read back
// unchanged. (The bytes of a second write may differ: the entry order follows the hash table,
// which depends on the order of insertion.)

#include "backends/desktop/DesktopPreferences.hpp"
#include "utils/Errors.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/Streams.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Map = zid::ObjectMap<std::u16string, std::u16string>;

bool sameEntries(Map& a, Map& b)
{
    if (a.size != b.size)
    {
        return false;
    }
    for (auto& entry : a)
    {
        if (!b.containsKey(entry.key) || b.get(entry.key) != entry.value)
        {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Map read;
    try
    {
        zid::ByteArrayInputStream in(std::vector<uint8_t>(data, data + size));
        zid::DesktopPreferences::readDocument(in, read);
    }
    catch (const zid::ZidRuntimeException&)
    {
        // A malformed document; the entries before the fault stay in `read`.
    }

    const std::string written = zid::DesktopPreferences::writeDocument(read);
    Map again;
    zid::ByteArrayInputStream in(std::vector<uint8_t>(written.begin(), written.end()));
    zid::DesktopPreferences::readDocument(in, again);
    if (!sameEntries(read, again))
    {
        std::abort();
    }
    return 0;
}
