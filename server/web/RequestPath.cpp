/*
 * Cuts the query first and then decodes the rest in one pass, so an escaped %3F stays in the path
 * as a question mark.
 */
#include "web/RequestPath.hpp"

#include "utils/Numbers.hpp"

namespace skyloftball::server
{

std::string requestPath(std::string_view target)
{
    const size_t query = target.find('?');
    if (query != std::string_view::npos)
    {
        target = target.substr(0, query);
    }
    std::string path;
    path.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i)
    {
        // Decoded characters are not read again: "%2541" gives "%41", not "A". Two characters must
        // follow the "%", so a final "%4" is copied as it stands.
        if (target[i] == '%' && i + 2 < target.size())
        {
            const int high = zid::hexDigitValue(target[i + 1]);
            const int low = zid::hexDigitValue(target[i + 2]);
            if (high >= 0 && low >= 0)
            {
                path += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        path += target[i];
    }
    return path;
}

} // namespace skyloftball::server
