#pragma once

// The two datagrams the frame sends to the match server while they are pending: the presence
// datagram (the signed-in player is here) and one answer per match request not yet acknowledged.
// Both are one JSON object laid out as the match link's templates are: "    {", one line per key
// ("        \"key\": value", a comma after every key line but the last), "    }", each line ending
// with a line feed. Texts are JSON strings: quote, backslash and control characters escaped,
// everything else written as its UTF-8 bytes (malformed UTF-16 becomes U+FFFD).
//
// DatagramBuilder reuses one buffer and keeps the common first lines (code digest, user, game)
// while they stay the same: after the first datagrams of a size it allocates nothing.
// The returned view is valid until the next call. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace skyloftball
{

class DatagramBuilder
{
public:
    // The game named in every datagram.
    static constexpr std::string_view GAME = "skyloftball";

    // `digest` is the 64-digit hash of the code; a missing `user` is written as null.
    std::string_view presence(std::string_view digest, const std::u16string* user);
    std::string_view answer(std::string_view digest, const std::u16string* user, int64_t matchId,
                            bool coming);

    // Appends `text` as a JSON string (with its quotes), UTF-8 encoded: zid::appendJsonQuoted with
    // the named control escapes.
    static void appendJsonString(std::string& out, std::u16string_view text);

private:
    void head(std::string_view digest, const std::u16string* user);
    std::string buffer;
    // The common first lines kept at the front of `buffer`, and what they were made from.
    size_t headLength = 0;
    std::string headDigest;
    std::u16string headUser;
    bool headHasUser = false;
};

// The SHA-256 of a code's UTF-8 bytes as 64 lower-case hexadecimal digits, computed once per
// code: asking again for the same code returns the cached digits. Main thread only.
class CodeDigest
{
public:
    // Throws zid::StateError when the hash cannot be computed.
    std::string_view of(std::u16string_view code);
    // The digest of any code, uncached.
    static std::string compute(std::u16string_view code);

private:
    std::u16string code;
    std::string digest;
    bool valid = false;
};

} // namespace skyloftball
