/*
 * Builds the JSON text of the match-server datagrams and hashes sign-in codes. presence and answer
 * both begin with head, which leaves the buffer holding exactly the common lines, and then append
 * their own tail. Both write into that one buffer, so a call overwrites the text behind the view
 * returned before it.
 */
#include "game/base/Datagrams.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/Text.hpp"

#include <array>
#include <charconv>
#include <openssl/evp.h>

namespace skyloftball
{

namespace
{

constexpr char HEX[] = "0123456789abcdef";

} // namespace

void DatagramBuilder::appendJsonString(std::string& out, std::u16string_view text)
{
    zid::appendJsonQuoted(out, text);
}

void DatagramBuilder::head(std::string_view digest, const std::u16string* user)
{
    // Every datagram of a frame starts with the same lines: they are kept and only rebuilt when
    // the code or the user name changes.
    const bool same = headLength > 0 && digest == headDigest && (user != nullptr) == headHasUser &&
                      (user == nullptr || *user == headUser);
    if (same)
    {
        // Cuts off the previous datagram's tail and keeps the common lines in front of it.
        buffer.resize(headLength);
        return;
    }
    buffer.clear();
    buffer += "    {\n        \"lumcode\": \"";
    buffer += digest;
    buffer += "\",\n        \"user\": ";
    if (user != nullptr)
    {
        appendJsonString(buffer, *user);
    }
    else
    {
        buffer += "null";
    }
    buffer += ",\n        \"game\": \"";
    buffer += GAME;
    buffer += "\",\n";
    // Taken before a tail is appended, so it marks where the common lines end; above 0 it also
    // tells that they were built.
    headLength = buffer.size();
    headDigest.assign(digest);
    headHasUser = user != nullptr;
    if (user != nullptr)
    {
        headUser = *user;
    }
    else
    {
        headUser.clear();
    }
}

std::string_view DatagramBuilder::presence(std::string_view digest, const std::u16string* user)
{
    head(digest, user);
    buffer += "        \"online\": true\n    }\n";
    return buffer;
}

std::string_view DatagramBuilder::answer(std::string_view digest, const std::u16string* user, int64_t matchId,
                                         bool coming)
{
    head(digest, user);
    buffer += "        \"match_id\": ";
    // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
    // room.
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), matchId);
    buffer.append(digits.data(), result.ptr);
    buffer += ",\n        \"coming\": ";
    buffer += coming ? "true" : "false";
    buffer += "\n    }\n";
    return buffer;
}

std::string CodeDigest::compute(std::u16string_view code)
{
    const std::string bytes = zid::toUtf8(code);
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), hash.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != 32)
    {
        throw zid::StateError(u"Could not compute the SHA-256 of the sign-in code.");
    }
    std::string hex(64, '0');
    for (size_t i = 0; i < 32; ++i)
    {
        // The high half comes first: a byte of 0xA7 becomes "a7".
        hex[2 * i] = HEX[hash[i] >> 4];
        hex[2 * i + 1] = HEX[hash[i] & 0xF];
    }
    return hex;
}

std::string_view CodeDigest::of(std::u16string_view code_)
{
    // Without valid, an empty code would match the empty initial value and get an empty digest.
    if (!valid || code != code_)
    {
        // compute may throw, so it runs before code changes: the cached pair still belongs
        // together afterwards.
        digest = compute(code_);
        code.assign(code_);
        valid = true;
    }
    return digest;
}

} // namespace skyloftball
