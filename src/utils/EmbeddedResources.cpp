/*
 * Keeps a process-wide table from names to byte ranges and serves the ranges as readable streams.
 * Entries arrive through add or addTable; open normalises the requested name, looks it up with
 * find and wraps the bytes it gets in a stream with its own read position. The table stores spans,
 * not copies, so registered bytes must outlive every lookup and stream that uses them. One mutex
 * guards the table; reading a stream takes no lock.
 */
#include "utils/EmbeddedResources.hpp"

#include "utils/Errors.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zid
{
namespace
{

struct Registry
{
    std::mutex lock;
    // The transparent comparator lets find search by string_view without building a std::string.
    std::map<std::string, std::span<const uint8_t>, std::less<>> entries;
};

// Reached from static initialisers of other sources, so built on first use.
Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

int32_t EmbeddedResources::ResourceStream::read(uint8_t* buffer, int32_t offset, int32_t length)
{
    if (offset < 0 || length < 0)
    {
        throw IndexError("offset " + std::to_string(offset) + ", length " + std::to_string(length));
    }
    // Tested before the end check, so a zero-length read at the end gives 0, not -1.
    if (length == 0)
    {
        return 0;
    }
    if (position >= data.size())
    {
        return -1;
    }
    // With 10 bytes, position 8 and length 5, n is 2; the next read returns -1.
    const size_t n = std::min(data.size() - position, static_cast<size_t>(length));
    std::memcpy(buffer + offset, data.data() + position, n);
    position += n;
    return static_cast<int32_t>(n);
}

int32_t EmbeddedResources::ResourceStream::available() const noexcept
{
    const size_t left = position < data.size() ? data.size() - position : 0;
    return static_cast<int32_t>(std::min<size_t>(left, std::numeric_limits<int32_t>::max()));
}

bool EmbeddedResources::add(std::string_view name, std::span<const uint8_t> bytes)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    // emplace keeps the first entry for a name; a duplicate changes nothing and yields false.
    return r.entries.emplace(std::string(name), bytes).second;
}

bool EmbeddedResources::addTable(std::span<const Entry> entries)
{
    for (const Entry& entry : entries)
    {
        // The result is dropped, so a name already taken is skipped and the rest still go in.
        add(entry.name, std::span<const uint8_t>(entry.data, entry.size));
    }
    return true;
}

std::optional<std::span<const uint8_t>> EmbeddedResources::find(std::string_view name)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.entries.find(name);
    if (it == r.entries.end())
    {
        return std::nullopt;
    }
    return it->second;
}

std::string EmbeddedResources::resolveName(std::string_view name)
{
    std::vector<std::string_view> segments;
    size_t start = 0;
    // start may equal the size: "a/" ends with one empty segment, which is ignored.
    while (start <= name.size())
    {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, slash - start);
        if (segment == "..")
        {
            // A ".." with nothing left to drop is ignored: "../a//b/./../c" becomes "a/c".
            if (!segments.empty())
            {
                segments.pop_back();
            }
        }
        else if (!segment.empty() && segment != ".")
        {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string resolved;
    resolved.reserve(name.size());
    for (const std::string_view segment : segments)
    {
        if (!resolved.empty())
        {
            resolved += '/';
        }
        resolved += segment;
    }
    return resolved;
}

std::unique_ptr<EmbeddedResources::ResourceStream> EmbeddedResources::open(std::string_view name)
{
    // add stores names as given, so only entries registered in resolved form can be found here.
    const auto bytes = find(resolveName(name));
    if (!bytes)
    {
        return nullptr;
    }
    return std::make_unique<ResourceStream>(*bytes);
}

} // namespace zid
