#include "web/RequestBody.hpp"

#include "utils/JsonStrict.hpp"
#include "utils/JsonStrictScan.hpp"
#include "utils/Text.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace skyloftball::server
{
namespace
{

const char* formName(FieldForm form) noexcept
{
    switch (form)
    {
    case FieldForm::text:
        return "a text";
    case FieldForm::integer:
        return "an integer";
    case FieldForm::boolean:
        return "a boolean";
    }
    return "value";
}

// U+FFFD, written for an escaped surrogate that is not half of a pair.
constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";

uint32_t hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
    {
        return static_cast<uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f')
    {
        return static_cast<uint32_t>(c - 'a' + 10);
    }
    return static_cast<uint32_t>(c - 'A' + 10);
}

// The text between the quotes of a name or a value that the scan took, escapes resolved, as
// UTF-8. The bytes around escapes are well-formed UTF-8 already and are copied as they are. A \u
// escape is one 16-bit code unit: a high surrogate followed at once by an escaped low one makes
// one character, and either half alone becomes U+FFFD (no byte outside an escape can be half of
// a pair, since well-formed UTF-8 holds no surrogates).
void appendUnescaped(std::string& out, std::string_view raw)
{
    const size_t n = raw.size();
    size_t i = 0;
    uint32_t high = 0;
    while (i < n)
    {
        const char c = raw[i];
        if (c != '\\')
        {
            if (high != 0)
            {
                out += REPLACEMENT_UTF8;
                high = 0;
            }
            const size_t first = i;
            while (i < n && raw[i] != '\\')
            {
                ++i;
            }
            out.append(raw, first, i - first);
            continue;
        }
        // The scan took only complete escapes of the strict set.
        const char e = raw[i + 1];
        if (e != 'u')
        {
            if (high != 0)
            {
                out += REPLACEMENT_UTF8;
                high = 0;
            }
            char decoded = e;
            switch (e)
            {
            case 'b':
                decoded = '\b';
                break;
            case 'f':
                decoded = '\f';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'r':
                decoded = '\r';
                break;
            case 't':
                decoded = '\t';
                break;
            default:
                break;
            }
            out += decoded;
            i += 2;
            continue;
        }
        const uint32_t unit = (hexValue(raw[i + 2]) << 12) | (hexValue(raw[i + 3]) << 8) |
                              (hexValue(raw[i + 4]) << 4) | hexValue(raw[i + 5]);
        i += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF && high != 0)
        {
            zid::appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        if (high != 0)
        {
            out += REPLACEMENT_UTF8;
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            high = unit;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            out += REPLACEMENT_UTF8;
        }
        else
        {
            zid::appendUtf8(out, unit);
        }
    }
    if (high != 0)
    {
        out += REPLACEMENT_UTF8;
    }
}

void assignText(std::string& out, std::string_view raw, bool escaped)
{
    if (escaped)
    {
        appendUnescaped(out, raw);
    }
    else
    {
        out.assign(raw);
    }
}

// Takes the members of the one object as the scan meets them: a name, then its value (the
// characters between the quotes, or the bare number or literal as it stands).
struct MemberSink
{
    std::vector<BodyField>* fields;

    void open(bool /*object*/) noexcept {}
    void close() noexcept {}

    void name(std::string_view raw, bool escaped)
    {
        BodyField& field = fields->emplace_back();
        assignText(field.key, raw, escaped);
    }

    void value(std::string_view raw, bool escaped, bool quoted)
    {
        // A flat object's values follow their names; the object itself has none.
        BodyField& field = fields->back();
        if (quoted)
        {
            field.form = FieldForm::text;
            assignText(field.text, raw, escaped);
            return;
        }
        switch (raw[0])
        {
        case 't':
        case 'f':
            field.form = FieldForm::boolean;
            field.boolean = raw[0] == 't';
            return;
        case 'n':
            field.form = FieldForm::text;
            field.unusable = true;
            return;
        default:
            break;
        }
        // A number: an integer only without a fraction or an exponent and within 64 bits.
        field.form = FieldForm::integer;
        const char* const end = raw.data() + raw.size();
        const auto [stop, error] = std::from_chars(raw.data(), end, field.integer);
        if (error != std::errc() || stop != end)
        {
            field.integer = 0;
            field.unusable = true;
        }
    }
};

} // namespace

std::optional<RequestBody> RequestBody::parse(std::string_view utf8)
{
    // One flat object of well-formed UTF-8, its members taken in the same pass as the grammar's
    // check; a member of a refused body may have been read already and is dropped with it.
    zid::JsonStrictOptions strict;
    strict.flatObject = true;
    if (!zid::isWellFormedUtf8(utf8))
    {
        return std::nullopt;
    }
    RequestBody body;
    // The game's bodies have at most a handful of members: one allocation for them.
    body.fields_.reserve(8);
    if (!zid::detail::StrictScan<char, MemberSink>(utf8, strict, nullptr, MemberSink{&body.fields_}).run())
    {
        return std::nullopt;
    }
    return body;
}

const BodyField* RequestBody::find(std::string_view key) const noexcept
{
    for (const BodyField& field : fields_)
    {
        if (field.key == key)
        {
            return &field;
        }
    }
    return nullptr;
}

bool RequestBody::expect(const std::vector<FieldRule>& rules, std::string& reason) const
{
    for (const BodyField& field : fields_)
    {
        const FieldRule* rule = nullptr;
        for (const FieldRule& r : rules)
        {
            if (r.key == field.key)
            {
                rule = &r;
                break;
            }
        }
        if (rule == nullptr)
        {
            reason = "unexpected key";
            return false;
        }
        int seen = 0;
        for (const BodyField& other : fields_)
        {
            seen += other.key == field.key ? 1 : 0;
        }
        if (seen != 1)
        {
            reason = "key given twice: " + field.key;
            return false;
        }
        if (field.unusable || field.form != rule->form)
        {
            reason = field.key + " is not " + formName(rule->form);
            return false;
        }
        if (rule->form == FieldForm::integer && (field.integer < rule->min || field.integer > rule->max))
        {
            reason = field.key + " out of range";
            return false;
        }
    }
    for (const FieldRule& r : rules)
    {
        if (find(r.key) == nullptr)
        {
            reason = "missing key " + std::string(r.key);
            return false;
        }
    }
    return true;
}

} // namespace skyloftball::server
