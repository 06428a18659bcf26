#include "web/RequestBody.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <exception>

namespace skyloftball::server
{
namespace
{

// What the strict scan saw as a member's value.
enum class RawKind : uint8_t
{
    quoted,
    integer,
    otherNumber,
    boolean,
    null,
};

bool validUtf8(std::string_view s) noexcept
{
    size_t i = 0;
    while (i < s.size())
    {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            code = c & 0x1Fu;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            code = c & 0x0Fu;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            code = c & 0x07u;
        }
        else
        {
            return false;
        }
        if (s.size() - i <= extra)
        {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
            {
                return false;
            }
            code = (code << 6) | (d & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// A scan over the bytes of one strict flat object; records each member's value kind.
class StrictScan
{
public:
    explicit StrictScan(std::string_view text_) : text(text_) {}

    bool run(std::vector<RawKind>& kinds)
    {
        skipBlanks();
        if (!take('{'))
        {
            return false;
        }
        skipBlanks();
        if (take('}'))
        {
            return atEnd();
        }
        while (true)
        {
            skipBlanks();
            if (!string())
            {
                return false;
            }
            skipBlanks();
            if (!take(':'))
            {
                return false;
            }
            skipBlanks();
            RawKind kind = RawKind::null;
            if (!value(kind))
            {
                return false;
            }
            kinds.push_back(kind);
            skipBlanks();
            if (take(','))
            {
                continue;
            }
            if (take('}'))
            {
                return atEnd();
            }
            return false;
        }
    }

private:
    bool atEnd()
    {
        skipBlanks();
        return at == text.size();
    }

    void skipBlanks() noexcept
    {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        {
            ++at;
        }
    }

    bool take(char c) noexcept
    {
        if (at < text.size() && text[at] == c)
        {
            ++at;
            return true;
        }
        return false;
    }

    static bool isHex(char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool string() noexcept
    {
        if (!take('"'))
        {
            return false;
        }
        while (at < text.size())
        {
            const char c = text[at++];
            if (c == '"')
            {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
            {
                return false;
            }
            if (c == '\\')
            {
                if (at >= text.size())
                {
                    return false;
                }
                const char e = text[at++];
                if (e == 'u')
                {
                    if (text.size() - at < 4)
                    {
                        return false;
                    }
                    for (int k = 0; k < 4; ++k)
                    {
                        if (!isHex(text[at++]))
                        {
                            return false;
                        }
                    }
                }
                else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos)
                {
                    return false;
                }
            }
        }
        return false;
    }

    bool digits() noexcept
    {
        const size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        {
            ++at;
        }
        return at > first;
    }

    bool number(RawKind& kind) noexcept
    {
        take('-');
        if (take('0'))
        {
            if (at < text.size() && text[at] >= '0' && text[at] <= '9')
            {
                return false;
            }
        }
        else if (!digits())
        {
            return false;
        }
        kind = RawKind::integer;
        if (take('.'))
        {
            kind = RawKind::otherNumber;
            if (!digits())
            {
                return false;
            }
        }
        if (take('e') || take('E'))
        {
            kind = RawKind::otherNumber;
            if (!take('+'))
            {
                take('-');
            }
            if (!digits())
            {
                return false;
            }
        }
        return true;
    }

    bool word(std::string_view w) noexcept
    {
        if (text.substr(at, w.size()) != w)
        {
            return false;
        }
        at += w.size();
        return true;
    }

    bool value(RawKind& kind) noexcept
    {
        if (at >= text.size())
        {
            return false;
        }
        const char c = text[at];
        if (c == '"')
        {
            kind = RawKind::quoted;
            return string();
        }
        if (c == '-' || (c >= '0' && c <= '9'))
        {
            return number(kind);
        }
        if (word("true") || word("false"))
        {
            kind = RawKind::boolean;
            return true;
        }
        if (word("null"))
        {
            kind = RawKind::null;
            return true;
        }
        return false;
    }

    std::string_view text;
    size_t at = 0;
};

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

} // namespace

std::optional<RequestBody> RequestBody::parse(std::string_view utf8)
{
    if (!validUtf8(utf8))
    {
        return std::nullopt;
    }
    std::vector<RawKind> kinds;
    if (!StrictScan(utf8).run(kinds))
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
    if (root == nullptr || !root->isObject() || root->size != static_cast<int32_t>(kinds.size()))
    {
        return std::nullopt;
    }
    RequestBody body;
    body.fields_.reserve(kinds.size());
    size_t index = 0;
    for (zid::JsonValue* member = root->child; member != nullptr; member = member->next, ++index)
    {
        if (!member->name().has_value())
        {
            return std::nullopt;
        }
        BodyField field;
        field.key = zid::toUtf8(*member->name());
        try
        {
            switch (kinds[index])
            {
            case RawKind::quoted:
                field.form = FieldForm::text;
                field.text = zid::toUtf8(member->asString().value_or(std::u16string()));
                break;
            case RawKind::integer:
                field.form = FieldForm::integer;
                if (member->isLong())
                {
                    field.integer = member->asLong();
                }
                else
                {
                    field.unusable = true;
                }
                break;
            case RawKind::otherNumber:
                field.form = FieldForm::integer;
                field.unusable = true;
                break;
            case RawKind::boolean:
                field.form = FieldForm::boolean;
                field.boolean = member->asBoolean();
                break;
            case RawKind::null:
                field.form = FieldForm::text;
                field.unusable = true;
                break;
            }
        }
        catch (const std::exception&)
        {
            return std::nullopt;
        }
        body.fields_.push_back(std::move(field));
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
