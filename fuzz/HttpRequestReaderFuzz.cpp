// Feeds arbitrary bytes to the scripted front's request reader in chunks of varying size, the way
// a connection delivers them. Whatever comes, the reader stays within its limits, every complete
// request's raw bytes are exactly the bytes it consumed, and the requests read in chunks equal
// those read from the whole input at once.

#include "testmode/HttpRequestReader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using skyloftball::server::HttpRequestReader;

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

struct Result
{
    std::vector<std::string> raws;
    int errorStatus = 0;
};

// Reads `input` in chunks of `step` bytes (0: all at once).
Result readAll(std::string_view input, size_t step)
{
    HttpRequestReader reader;
    Result result;
    size_t at = 0;
    while (true)
    {
        HttpRequestReader::State state = reader.state();
        while (state == HttpRequestReader::State::Complete)
        {
            const auto& request = reader.request();
            check(request.body.size() <= HttpRequestReader::MAX_BODY_BYTES);
            check(request.head.headers.size() <= HttpRequestReader::MAX_HEADERS);
            check(request.raw.size() >= request.body.size());
            check(request.raw.compare(request.raw.size() - request.body.size(), std::string::npos,
                                      request.body) == 0);
            check(!request.head.target.empty() && request.head.target[0] == '/');
            result.raws.push_back(request.raw);
            state = reader.next();
        }
        if (state == HttpRequestReader::State::Bad)
        {
            check(reader.errorStatus() >= 400 && reader.errorStatus() <= 505);
            result.errorStatus = reader.errorStatus();
            return result;
        }
        check(reader.pendingBytes() <=
              HttpRequestReader::MAX_HEAD_BYTES + HttpRequestReader::MAX_BODY_BYTES + 4);
        if (at >= input.size())
        {
            return result;
        }
        size_t take = step == 0 ? input.size() - at : std::min(step, input.size() - at);
        reader.feed(input.substr(at, take));
        at += take;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
    {
        return 0;
    }
    const size_t step = static_cast<size_t>(data[0] % 64) + 1;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    Result whole = readAll(input, 0);
    Result chunks = readAll(input, step);
    // The split decides nothing: the same requests, the same refusal.
    check(whole.raws == chunks.raws);
    check(whole.errorStatus == chunks.errorStatus);
    std::string joined;
    for (const std::string& raw : whole.raws)
    {
        joined += raw;
    }
    check(joined.size() <= input.size());
    return 0;
}
