#pragma once

// The JSON body of a web-service request, read into a flat list of members whose forms are known.
//
// Only strict JSON is taken: one object of plain members, quoted names, values that are a quoted
// text, a bare number or a bare true/false/null, valid UTF-8, nothing after it. The members are
// read from the bytes in the same pass as the strict scan, without the engine's lenient reader
// (which would widen every text to 16-bit units and build a tree). Texts come out as the engine's
// reader gives them, turned back into UTF-8: a \u escape is one 16-bit unit, so an escaped
// surrogate that is not half of a pair becomes U+FFFD. Callers then ask for exactly the keys of
// an operation with expect(): every key once, in its form, and no other key.
//
// Threads: a RequestBody is built and read on one thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

enum class FieldForm : uint8_t
{
    text,
    integer,
    boolean,
};

// One key an operation takes; integers carry their allowed range.
struct FieldRule
{
    std::string_view key;
    FieldForm form = FieldForm::text;
    int64_t min = 0;
    int64_t max = 0;
};

struct BodyField
{
    std::string key;
    FieldForm form = FieldForm::text;
    // Set by form: the UTF-8 text, the integer, the boolean.
    std::string text;
    int64_t integer = 0;
    bool boolean = false;
    // A bare number that is not a 64-bit integer (a fraction, an exponent, too large), or null.
    bool unusable = false;
};

class RequestBody
{
public:
    // The members of `utf8`, or none when it is not one strict flat JSON object. A key given
    // twice is kept twice, so that expect() refuses it.
    static std::optional<RequestBody> parse(std::string_view utf8);

    // The member named `key` (compared exactly); none when absent.
    const BodyField* find(std::string_view key) const noexcept;

    // True when the body holds exactly the keys of `rules`, each once, in its form and range.
    // On false, `reason` names the first fault.
    bool expect(const std::vector<FieldRule>& rules, std::string& reason) const;

    const std::vector<BodyField>& fields() const noexcept { return fields_; }

private:
    std::vector<BodyField> fields_;
};

} // namespace skyloftball::server
