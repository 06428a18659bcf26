/*
 * Checks RequestBody::parse against a slower second reading of the same bytes. The reference scans
 * strictly for acceptance and member kinds, parses again for the values, and joins the two by
 * position into BodyField records. bodyDisagreement() runs both readings and compares first
 * acceptance, then the number of members, then each pair as printable text, so its result can
 * serve directly as a failure message.
 */
#pragma once

// The test programs' and the fuzz targets' reference for RequestBody::parse.

#include "utils/JsonReader.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"
#include "web/RequestBody.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

// The reading the one-pass parse replaced, kept as the reference it must agree with: the strict
// scan for acceptance and the members' kinds, then the engine's lenient reader for the values
// (16-bit text, turned back into UTF-8).
inline std::optional<std::vector<BodyField>> referenceBodyFields(std::string_view utf8)
{
    zid::JsonStrictOptions strict;
    strict.flatObject = true;
    strict.requireUtf8 = true;
    std::vector<zid::JsonStrictKind> kinds;
    // kinds receives one entry per member in the order of the text, which is what lets the loop
    // below pair it with the parsed members.
    if (!zid::scanStrictJson(utf8, strict, &kinds))
    {
        return std::nullopt;
    }
    std::unique_ptr<zid::JsonValue> root;
    try
    {
        zid::JsonReader reader;
        root = reader.parseUtf8(utf8);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
    // The counts must match before kinds is indexed by member position; otherwise the loop could
    // read past its end.
    if (root == nullptr || !root->isObject() || root->size != static_cast<int32_t>(kinds.size()))
    {
        return std::nullopt;
    }
    std::vector<BodyField> fields;
    size_t index = 0;
    for (zid::JsonValue* member = root->child; member != nullptr; member = member->next, ++index)
    {
        if (!member->name().has_value())
        {
            return std::nullopt;
        }
        BodyField field;
        field.key = zid::toUtf8(*member->name());
        switch (kinds[index])
        {
        case zid::JsonStrictKind::string:
            field.text = zid::toUtf8(member->asString().value_or(std::u16string()));
            break;
        case zid::JsonStrictKind::integer:
            field.form = FieldForm::integer;
            // A whole number the reader cannot hold as a long keeps the integer form but is marked
            // unusable, so the body is still accepted.
            if (member->isLong())
            {
                field.integer = member->asLong();
            }
            else
            {
                field.unusable = true;
            }
            break;
        case zid::JsonStrictKind::otherNumber:
            field.form = FieldForm::integer;
            field.unusable = true;
            break;
        case zid::JsonStrictKind::boolean:
            field.form = FieldForm::boolean;
            field.boolean = member->asBoolean();
            break;
        // null keeps the field's default form and is told apart only by the unusable mark.
        case zid::JsonStrictKind::null:
            field.unusable = true;
            break;
        case zid::JsonStrictKind::object:
        case zid::JsonStrictKind::array:
            return std::nullopt;
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

// A text with every byte outside printable ASCII (and the backslash) as \xNN.
inline std::string visibleBytes(std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text)
    {
        // char may be signed, and a negative value would index HEX out of range. Byte 0xC3 gives
        // 12 and 3, printed as \xc3.
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a literal \x in the text cannot be mistaken for an
        // escaped byte.
        if (u >= 0x20 && u < 0x7F && u != '\\')
        {
            out += c;
            continue;
        }
        out += "\\x";
        out += HEX[u >> 4];
        out += HEX[u & 15];
    }
    return out + "\"";
}

inline std::string describeField(const BodyField& f)
{
    // Prints the members that the form does not use as well, so a stray value left in one of them
    // also counts as a difference.
    return "key=" + visibleBytes(f.key) + " form=" + std::to_string(static_cast<int>(f.form)) +
           " text=" + visibleBytes(f.text) + " integer=" + std::to_string(f.integer) +
           " boolean=" + std::to_string(f.boolean) + " unusable=" + std::to_string(f.unusable);
}

// Empty when RequestBody::parse and the reference agree on `body`, else what differs.
inline std::string bodyDisagreement(std::string_view body)
{
    const auto expected = referenceBodyFields(body);
    const auto got = RequestBody::parse(body);
    if (expected.has_value() != got.has_value())
    {
        return std::string("taken by ") + (got ? "the parse" : "the reference") + " only";
    }
    // Both sides have the same acceptance here, so an empty result means that both refused, which
    // is agreement.
    if (!got)
    {
        return {};
    }
    if (expected->size() != got->fields().size())
    {
        return "member counts " + std::to_string(expected->size()) + " and " +
               std::to_string(got->fields().size());
    }
    for (size_t i = 0; i < expected->size(); ++i)
    {
        // Compares the descriptions rather than the fields, and returns at the first member that
        // differs, counted from 0.
        const std::string want = describeField((*expected)[i]);
        const std::string have = describeField(got->fields()[i]);
        if (want != have)
        {
            return "member " + std::to_string(i) + ": reference " + want + ", parse " + have;
        }
    }
    return {};
}

} // namespace skyloftball::server
