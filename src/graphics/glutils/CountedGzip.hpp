#pragma once

// The container shared by .etc1 and .zktx files: one gzip stream whose inflated bytes are a
// big-endian signed 32-bit count N followed by exactly N bytes.

#include <cstdint>
#include <span>
#include <vector>

namespace zid::detail
{

// The N bytes. Throws IoError for corrupt or truncated gzip data, a missing or negative
// count, more inflated bytes than N (inflation stops there, so a stream that inflates without
// end is refused early) or fewer than N.
std::vector<uint8_t> readCountedGzip(std::span<const uint8_t> gzipped);
// The gzip stream of the count and the bytes.
std::vector<uint8_t> writeCountedGzip(std::span<const uint8_t> payload);

} // namespace zid::detail
