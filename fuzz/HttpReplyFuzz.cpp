// Feeds arbitrary bytes to the HTTP client's reply record the way the transport does: lines up to
// the first empty one as header lines, the rest as body pieces of varying size. The record must
// keep its status in range, never hold more body than its limit and decode any body.

#include "net/HttpReply.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    // The first byte picks the body limit, so that the limit paths are reached with small inputs.
    const size_t limit = static_cast<size_t>(data[0]) * 4;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    zid::HttpReply reply(limit);

    while (!input.empty())
    {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());
        if (line == "\r\n" || line == "\n")
        {
            break;
        }
        reply.headerLine(line);
    }
    const int32_t status = reply.statusCode();
    if (status != -1 && (status < 0 || status > 999))
    {
        std::abort();
    }
    size_t piece = 1;
    while (!input.empty())
    {
        const size_t n = piece < input.size() ? piece : input.size();
        const bool kept = reply.bodyBytes(input.data(), n);
        if (!kept && !reply.tooLarge())
        {
            std::abort();
        }
        input.remove_prefix(n);
        piece = piece * 3 + 1;
    }
    if (reply.body().size() > limit)
    {
        std::abort();
    }
    const std::u16string text = reply.takeBodyAsText();
    if (!reply.takeBodyAsText().empty() || text.size() > limit)
    {
        std::abort();
    }
    return 0;
}
