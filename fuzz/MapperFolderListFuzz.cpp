// The object mapper reading a stored folder-list record from arbitrary UTF-8 input: only
// SerializationException may escape, and a record that was read writes out as text that reads
// back as an equal record.

#include "../tests/utils/FolderListRecord.hpp"
#include "utils/Json.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

using zid::testing::FolderLists;

[[noreturn]] void fail(const char* what, std::u16string_view text)
{
    std::fprintf(stderr, "%s\n%s\n", what, zid::toUtf8(text).c_str());
    std::abort();
}

bool same(const FolderLists& a, const FolderLists& b)
{
    return a.favorites.equals(b.favorites) && a.recent.equals(b.recent) && a.lastDirectory == b.lastDirectory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zid::testing::registerFolderLists();
    const std::u16string text = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    zid::Json json;
    std::shared_ptr<FolderLists> read;
    try
    {
        read = json.fromJson<FolderLists>(text);
    }
    catch (const zid::SerializationException&)
    {
        return 0;
    }
    if (read == nullptr)
    {
        return 0;
    }
    const std::u16string written = json.toJson(read);
    std::shared_ptr<FolderLists> again;
    try
    {
        again = json.fromJson<FolderLists>(written);
    }
    catch (const zid::SerializationException& ex)
    {
        fail(ex.what(), written);
    }
    if (again == nullptr || !same(*read, *again))
    {
        fail("written record does not read back equal", written);
    }
    return 0;
}
