#include "web/RequestBody.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <exception>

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

} // namespace

std::optional<RequestBody> RequestBody::parse(std::string_view utf8)
{
    // One flat object of well-formed UTF-8; the scan notes each member's value kind.
    zid::JsonStrictOptions strict;
    strict.flatObject = true;
    strict.requireUtf8 = true;
    std::vector<zid::JsonStrictKind> kinds;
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
            case zid::JsonStrictKind::string:
                field.form = FieldForm::text;
                field.text = zid::toUtf8(member->asString().value_or(std::u16string()));
                break;
            case zid::JsonStrictKind::integer:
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
            case zid::JsonStrictKind::otherNumber:
                field.form = FieldForm::integer;
                field.unusable = true;
                break;
            case zid::JsonStrictKind::boolean:
                field.form = FieldForm::boolean;
                field.boolean = member->asBoolean();
                break;
            case zid::JsonStrictKind::null:
                field.form = FieldForm::text;
                field.unusable = true;
                break;
            case zid::JsonStrictKind::object:
            case zid::JsonStrictKind::array:
                // A flat object holds no containers.
                return std::nullopt;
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
