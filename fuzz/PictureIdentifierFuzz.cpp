// Feeds arbitrary text to the picture identifier test and the store's file names: a bare name
// holds no separator, colon or NUL and is neither "." nor ".."; every identifier, bare or not,
// names one file of 64 hexadecimal digits inside the store's folder.

#include "game/PictureStore.hpp"
#include "utils/Text.hpp"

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
    using skyloftball::PictureStore;
    const std::u16string identifier =
        zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    if (PictureStore::isBareName(identifier))
    {
        check(!identifier.empty() && identifier != u"." && identifier != u"..");
        check(identifier.find_first_of(std::u16string_view(u"/\\:\0", 4)) == std::u16string::npos);
    }
    const std::string name = PictureStore::fileName(identifier);
    check(name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string::npos);
    const PictureStore store("/pictures");
    check(store.pathOf(identifier).parent_path() == "/pictures");
    return 0;
}
