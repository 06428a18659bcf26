#pragma once

// Helpers shared by the texture tests: an injected GL capability query with a chosen set of
// extensions, a temporary directory, image files written by stb_image_write, and pixel access.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

namespace zid::testing
{

using Bytes = std::vector<uint8_t>;

// Answers only for the extensions given; while it lives it is the current query.
class InjectedCapabilities final : public GLCapabilities
{
public:
    explicit InjectedCapabilities(std::set<std::u16string> names) : extensions(std::move(names))
    {
        GLCapabilities::inject(this);
    }
    ~InjectedCapabilities() override { GLCapabilities::inject(nullptr); }

    bool supportsExtension(std::u16string_view extension) override
    {
        return extensions.count(std::u16string(extension)) != 0;
    }
    GLVersion getGLVersion() override
    {
        return GLVersion(Application::ApplicationType::Desktop, std::u16string(u"2.1"), std::nullopt,
                         std::nullopt);
    }

private:
    std::set<std::u16string> extensions;
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        std::random_device random;
        path = std::filesystem::temp_directory_path() / ("zid-textures-" + std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // An absolute handle of `name` in the directory.
    DesktopFileHandle file(const std::string& name) const
    {
        return DesktopFileHandle(path / name, Files::FileType::Absolute);
    }
    void write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(path / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path path;
};

inline void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

inline Bytes encodePng(int width, int height, int channels, const Bytes& pixels)
{
    Bytes out;
    stbi_write_png_to_func(&appendBytes, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

inline Bytes pixelsOf(const Pixmap& p)
{
    const auto& buffer = p.getPixels();
    const auto* data = static_cast<const uint8_t*>(buffer->address());
    return Bytes(data, data + buffer->capacity());
}

inline void setPixels(Pixmap& p, const Bytes& bytes)
{
    const auto& buffer = p.getPixels();
    ASSERT_EQ(static_cast<size_t>(buffer->capacity()), bytes.size());
    std::memcpy(buffer->address(), bytes.data(), bytes.size());
}

// `count` bytes of a fixed pseudo-random pattern.
inline Bytes patternBytes(size_t count, uint32_t seed)
{
    Bytes out(count);
    uint32_t state = seed;
    for (uint8_t& b : out)
    {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return out;
}

// `raw` as one gzip stream.
inline Bytes gzip(const Bytes& raw)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    {
        return {};
    }
    Bytes out(deflateBound(&stream, static_cast<uLong>(raw.size())));
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// A big-endian 32-bit count followed by `payload`.
inline Bytes counted(int32_t count, const Bytes& payload)
{
    Bytes raw;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        raw.push_back(static_cast<uint8_t>(static_cast<uint32_t>(count) >> shift));
    }
    raw.insert(raw.end(), payload.begin(), payload.end());
    return raw;
}

// The message of the cause an engine error carries; empty without a cause.
inline std::string causeMessage(const Error& e)
{
    if (!e.cause())
    {
        return "";
    }
    try
    {
        std::rethrow_exception(e.cause());
    }
    catch (const std::exception& cause)
    {
        return cause.what();
    }
}

} // namespace zid::testing
