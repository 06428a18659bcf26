// The match information body on arbitrary bytes: read or refused, never a crash; a read body has
// at least four fields, its host is the first and the starting player is 1 or 2.

#include "game/notices/NoticeTexts.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string body = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto info = skyloftball::notices::readMatchInfo(body);
    if (!info)
    {
        return 0;
    }
    const auto fields = skyloftball::notices::splitFields(body);
    if (fields.size() < 4 || info->host != fields[0] ||
        (info->startingPlayer != 1 && info->startingPlayer != 2))
    {
        std::abort();
    }
    return 0;
}
