// The notification settings body on arbitrary bytes: one value per field of the split, a value on
// only for a four-letter field, never more values than fields cut at ",".

#include "game/notices/NoticeTexts.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string body = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<bool> values = skyloftball::notices::readNotificationSettings(body);
    const std::vector<std::u16string_view> fields = skyloftball::notices::splitFields(body);
    const auto commas = static_cast<size_t>(std::count(body.begin(), body.end(), u','));
    if (values.size() != fields.size() || values.size() > commas + 1 || (body.empty() && values.size() != 1))
    {
        std::abort();
    }
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (values[i] && fields[i].size() != 4)
        {
            std::abort();
        }
    }
    return 0;
}
