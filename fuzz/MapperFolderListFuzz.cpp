// The object mapper reading the file chooser's stored folder records from arbitrary UTF-8 input:
// only SerializationException may escape, and a record that was read writes out as text that
// reads back as an equal record. Both record types read the same input.

#include "kit/FolderRecords.hpp"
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

[[noreturn]] void fail(const char* what, std::u16string_view text)
{
    std::fprintf(stderr, "%s\n%s\n", what, zid::toUtf8(text).c_str());
    std::abort();
}

template <typename Record> void roundTrip(zid::Json& json, std::u16string_view text)
{
    std::shared_ptr<Record> read;
    try
    {
        read = json.fromJson<Record>(text);
    }
    catch (const zid::SerializationException&)
    {
        return;
    }
    if (read == nullptr)
    {
        return;
    }
    const std::u16string written = json.toJson(read);
    std::shared_ptr<Record> again;
    try
    {
        again = json.fromJson<Record>(written);
    }
    catch (const zid::SerializationException& ex)
    {
        fail(ex.what(), written);
    }
    if (again == nullptr || !(*read == *again))
    {
        fail("written record does not read back equal", written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zid::registerFolderRecords();
    const std::u16string text = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    zid::Json json;
    roundTrip<zid::FolderList>(json, text);
    roundTrip<zid::LastDirectory>(json, text);
    return 0;
}
