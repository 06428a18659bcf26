#pragma once

// Files stored inside the program: a process-wide table of name -> bytes. The build writes each
// table of a program into a generated source of that program (zid_embed_resources in
// cmake/ZidEmbed.cmake, for single files or a whole assets folder), whose static initialiser
// registers it before main runs; the bytes are the program's own read-only data and live as long
// as the process.
//
// Names are relative to the root of the resources, with "/" separators and without a leading
// "/" ("libzid64.so", "skin/uiskin.json"). find compares names exactly and case-sensitively;
// resolveName turns a name as callers write it ("/fonts/../skin/uiskin.json") into that form.
//
// Threads: registration and lookup take one lock, so lookups are safe from any thread, including
// while a later registration runs. A ResourceStream belongs to one thread.

#include "utils/Streams.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zid
{

class EmbeddedResources
{
public:
    EmbeddedResources() = delete;

    // One entry of a generated table.
    struct Entry
    {
        const char* name;
        const uint8_t* data;
        size_t size;
    };

    // Reads stored bytes from the start; the bytes are not copied (they outlive the stream).
    class ResourceStream final : public InputStream
    {
    public:
        explicit ResourceStream(std::span<const uint8_t> bytes) noexcept : data(bytes) {}

        // Throws IndexError for a negative offset or length.
        int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override;
        // Bytes not read yet (at most 2147483647); right after opening, the whole size.
        int32_t available() const noexcept;

    private:
        std::span<const uint8_t> data;
        size_t position = 0;
    };

    // Registers `bytes` under `name`; they must outlive every lookup (static data). A name already
    // registered keeps its first bytes and the call returns false.
    static bool add(std::string_view name, std::span<const uint8_t> bytes);
    // Registers every entry of a generated table; returns true (for use in a static initialiser).
    static bool addTable(std::span<const Entry> entries);

    // The bytes stored under exactly `name`, or nothing.
    static std::optional<std::span<const uint8_t>> find(std::string_view name);

    // `name` with its "." segments dropped, each ".." segment removing the segment before it
    // (nothing above the root), empty segments (leading, trailing or double "/") dropped:
    // "/a/./b/../c/" gives "a/c", "/../x" gives "x".
    static std::string resolveName(std::string_view name);

    // A stream over the bytes stored under the resolved `name`, or null when there are none.
    static std::unique_ptr<ResourceStream> open(std::string_view name);
};

} // namespace zid
