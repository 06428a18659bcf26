#include "game/base/Datagrams.hpp"

#include "utils/Errors.hpp"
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
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD;
        }
        switch (c)
        {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20)
            {
                out += "\\u00";
                out.push_back(HEX[c >> 4]);
                out.push_back(HEX[c & 0xF]);
            }
            else
            {
                zid::appendUtf8(out, c);
            }
        }
    }
    out.push_back('"');
}

void DatagramBuilder::head(std::string_view digest, const std::u16string* user)
{
    // Every datagram of a frame starts with the same lines: they are kept and only rebuilt when
    // the code or the user name changes.
    const bool same = headLength > 0 && digest == headDigest && (user != nullptr) == headHasUser &&
                      (user == nullptr || *user == headUser);
    if (same)
    {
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
        hex[2 * i] = HEX[hash[i] >> 4];
        hex[2 * i + 1] = HEX[hash[i] & 0xF];
    }
    return hex;
}

std::string_view CodeDigest::of(std::u16string_view code_)
{
    if (!valid || code != code_)
    {
        digest = compute(code_);
        code.assign(code_);
        valid = true;
    }
    return digest;
}

} // namespace skyloftball
