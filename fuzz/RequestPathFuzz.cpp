// Feeds arbitrary request targets to the web listener's path decoding. Whatever comes, the path
// is never longer than the target, holds nothing of the query, and equals the target's part
// before "?" whenever that part has no "%".

#include "web/RequestPath.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view target(reinterpret_cast<const char*>(data), size);
    const std::string path = skyloftball::server::requestPath(target);
    const std::string_view before = target.substr(0, target.find('?'));
    check(path.size() <= before.size());
    if (before.find('%') == std::string_view::npos)
    {
        check(path == before);
    }
    return 0;
}
