#pragma once

// Builds KTX 1.1 files for the tests: a header from the fields, key/value bytes, then per level
// an image size and one padded image per face.

#include <cstdint>
#include <vector>

namespace zid::testing
{

struct KtxSpec
{
    bool littleEndian = true;
    uint32_t glType = 0;
    uint32_t glTypeSize = 1;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0x8D64;
    uint32_t glBaseInternalFormat = 0x1907;
    uint32_t pixelWidth = 8;
    uint32_t pixelHeight = 8;
    uint32_t pixelDepth = 0;
    uint32_t numberOfArrayElements = 0;
    uint32_t numberOfFaces = 1;
    uint32_t numberOfMipmapLevels = 1;
    uint32_t keyValueBytes = 0;
    // images[level][face]; each is padded to a multiple of 4 in the file.
    std::vector<std::vector<std::vector<uint8_t>>> images;
};

inline void putWord(std::vector<uint8_t>& out, uint32_t v, bool littleEndian)
{
    for (int i = 0; i < 4; ++i)
    {
        const int shift = littleEndian ? 8 * i : 24 - 8 * i;
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

inline std::vector<uint8_t> ktxFile(const KtxSpec& s)
{
    std::vector<uint8_t> out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    putWord(out, 0x04030201u, s.littleEndian);
    for (uint32_t v : {s.glType, s.glTypeSize, s.glFormat, s.glInternalFormat, s.glBaseInternalFormat,
                       s.pixelWidth, s.pixelHeight, s.pixelDepth, s.numberOfArrayElements, s.numberOfFaces,
                       s.numberOfMipmapLevels, s.keyValueBytes})
    {
        putWord(out, v, s.littleEndian);
    }
    out.insert(out.end(), s.keyValueBytes, 0x55);
    for (const auto& level : s.images)
    {
        const uint32_t imageSize = level.empty() ? 0u : static_cast<uint32_t>(level[0].size());
        putWord(out, imageSize, s.littleEndian);
        for (const auto& face : level)
        {
            out.insert(out.end(), face.begin(), face.end());
            out.insert(out.end(), (4 - face.size() % 4) % 4, 0);
        }
    }
    return out;
}

} // namespace zid::testing
