// The reader against the reference scanner (the scanning step before the object and array states
// shared one) over generated documents: the same tree, or the same failure with the same cause;
// and the reader over the same documents as UTF-8 bytes, which it scans without decoding them
// first.

#include "utils/JsonReader.hpp"
#include "utils/JsonReaderReference.hpp"
#include "utils/JsonValue.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace
{

using zid::JsonValue;

// Types, names and texts of every node; numbers by their kept text.
std::string describe(const JsonValue& v)
{
    // A node's own name is written before its value and each child ends with a semicolon, so {a:1}
    // becomes {a=L1(1);}. The root and array elements normally have no name and so get no prefix;
    // a stray name on one of them would therefore show up as a mismatch.
    std::string out;
    if (v.name())
    {
        out += zid::toUtf8(*v.name()) + "=";
    }
    switch (v.type())
    {
    case JsonValue::ValueType::object:
    case JsonValue::ValueType::array:
        out += v.isObject() ? "{" : "[";
        // Siblings are walked in their linked order, which makes the order of members part of the
        // compared text.
        for (const JsonValue* c = v.child; c != nullptr; c = c->next)
        {
            out += describe(*c) + ";";
        }
        return out + (v.isObject() ? "}" : "]");
    case JsonValue::ValueType::stringValue:
        return out + "S\"" + zid::toUtf8(*v.asString()) + "\"";
    case JsonValue::ValueType::longValue:
        return out + "L" + std::to_string(v.asLong()) + "(" + zid::toUtf8(*v.asString()) + ")";
    case JsonValue::ValueType::doubleValue:
        return out + "D(" + zid::toUtf8(*v.asString()) + ")";
    case JsonValue::ValueType::booleanValue:
        return out + (v.asBoolean() ? "true" : "false");
    case JsonValue::ValueType::nullValue:
        return out + "null";
    }
    // Reached only by a type outside the enumerators above; it gives the function a result on that
    // path too.
    return out + "?";
}

// The outcome of one parse as text: the tree, "nothing", or the failure and its causes.
template <typename Parse> std::string outcome(Parse&& parse)
{
    try
    {
        const auto root = parse();
        return root ? describe(*root) : "nothing";
    }
    catch (...)
    {
        // The text starts with the word "failure" because the test below sorts outcomes by that
        // prefix.
        std::string out = "failure";
        std::exception_ptr level = std::current_exception();
        // An exception_ptr cannot be inspected directly, so each level is rethrown to reach its
        // message. A zid::Error hands over its cause for the next round, and an empty cause ends
        // the loop; other standard exceptions end the chain.
        while (level)
        {
            try
            {
                std::rethrow_exception(level);
            }
            catch (const zid::Error& e)
            {
                out += std::string(" / ") + e.what();
                // The exception being handled lives until its handler ends, so level can be
                // overwritten while e is still in use.
                level = e.cause();
            }
            catch (const std::exception& e)
            {
                out += std::string(" / ") + e.what();
                level = nullptr;
            }
        }
        return out;
    }
}

// Builds random test documents from a seed. All choices draw on the one state, so a fixed seed
// makes a run repeatable, and adding a draw or a list entry changes the documents that follow.
class Generator
{
public:
    explicit Generator(uint64_t seed) : state(seed) {}

    uint32_t next()
    {
        // A linear congruential step, modulo 2^64 through unsigned wrap-around. The low bits of
        // such a sequence repeat after short periods, so the top 31 bits are returned.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }

    bool chance(uint32_t percent) { return next() % 100 < percent; }

    // A mostly well-formed document with the dialect's liberties, then a few random edits.
    std::string document()
    {
        std::string out;
        blanks(out);
        value(out, 0);
        blanks(out);
        // Between zero and three edits. The emptiness check matters because an erase can remove
        // the last byte, and next() % out.size() would then divide by zero. Edits work on bytes,
        // so a later one can split a multi-byte character inserted earlier.
        for (uint32_t edits = next() % 4; edits > 0 && !out.empty(); --edits)
        {
            if (chance(30))
            {
                const size_t at = next() % out.size();
                out.erase(at, 1 + next() % 3);
            }
            else
            {
                // The + 1 lets the fragment also land behind the last byte.
                out.insert(next() % (out.size() + 1), fragment());
            }
        }
        return out;
    }

    // Fragments in random order: mostly failures, and the unusual stops within them.
    std::string soup()
    {
        std::string out;
        for (uint32_t n = 1 + next() % 12; n > 0; --n)
        {
            out += fragment();
        }
        return out;
    }

private:
    const char* pick(std::initializer_list<const char*> items)
    {
        // The list must not be empty, since its size is the divisor. The returned pointer outlives
        // the list because the items are string literals.
        return items.begin()[next() % items.size()];
    }

    std::string fragment()
    {
        return pick({"{",
                     "}",
                     "[",
                     "]",
                     ",",
                     ":",
                     "\n",
                     " ",
                     "\t",
                     "\r",
                     "\r\n",
                     "\f",
                     "/",
                     "//c\n",
                     "/*x*/",
                     "/*\n*/",
                     "/*",
                     "\"",
                     "\\",
                     "\"q\"",
                     "a",
                     "b c",
                     "1",
                     "-2.5e3",
                     "true",
                     "null",
                     "\\u0041",
                     "\\x",
                     "\\u00",
                     "1e999",
                     "9223372036854775808",
                     "\xc3\xa9",
                     "\xf0\x9f\x98\x80",
                     "\xff",
                     "\xe2\x82",
                     "\\\xc3\xa9"});
    }

    void blanks(std::string& out)
    {
        // Each round goes on with a chance of 35 percent, so about two calls in three add nothing.
        while (chance(35))
        {
            out += pick({" ", "\t", "\n", "\r\n", "//note\n", "/* c */", "/*\n*/"});
        }
    }

    void separator(std::string& out)
    {
        // Line feeds separate elements just as commas do, even the one ending a line comment. The
        // doubled comma is there to provoke failures.
        out += pick({",", ", ", "\n", ",\n", "\n,", "\n, ", " // c\n", "/* c */,", ",,", "\n,\n"});
        blanks(out);
    }

    void text(std::string& out, bool name)
    {
        if (chance(50))
        {
            // Names and values share the quoted forms. Some carry an illegal escape, so a document
            // can fail even before it is edited.
            out += "\"";
            out += pick({"a", "b c", "", "tab\\tx", "q\\\"q", "\\u0041\\u00e9", "sl\\/", "\\x", "\\u+04F",
                         "line\nbreak", "true"});
            out += "\"";
            return;
        }
        if (name)
        {
            // Unquoted names may contain commas and brackets, which would end or open something in
            // value position.
            out += pick({"a", "b c", "a,b", "true", "[x", "x]", "tr\\u0075e", "n\\:", "k"});
            return;
        }
        // Mostly texts at the edge of number recognition: signs without digits, the largest long
        // and its successor, an exponent too large for a double. The entry with a brace closes the
        // surrounding object early.
        out += pick({"hello world",
                     "x",
                     "007",
                     "-0",
                     "+5",
                     "1.",
                     "1e5",
                     "-",
                     ".",
                     "e",
                     "1-2",
                     "0x10",
                     "1.5f",
                     "9223372036854775807",
                     "9223372036854775808",
                     "1e999",
                     "tr\\u0075e",
                     "false",
                     "null",
                     "a\\x",
                     "a\"b",
                     "v}"});
    }

    void value(std::string& out, int depth)
    {
        // Containers can start at depths 0 to 5, so at most six are nested; below that text is
        // forced and the recursion ends.
        const uint32_t kind = depth > 5 ? 2 : next() % 4;
        if (kind == 2 || kind == 3)
        {
            text(out, false);
            return;
        }
        const bool object = kind == 0;
        out += object ? "{" : "[";
        blanks(out);
        if (chance(10))
        {
            out += ",";
        }
        // Zero to four elements, so empty containers occur as well.
        for (uint32_t n = next() % 5, i = 0; i < n; ++i)
        {
            if (i > 0)
            {
                separator(out);
            }
            if (object)
            {
                text(out, true);
                blanks(out);
                out += ":";
                blanks(out);
            }
            value(out, depth + 1);
        }
        if (chance(15))
        {
            out += ",";
        }
        blanks(out);
        out += object ? "}" : "]";
    }

    uint64_t state;
};

TEST(JsonReaderScan, matchesTheReferenceOnGeneratedDocuments)
{
    Generator generator(0x5DEECE66Dull);
    // One reader serves all documents, so state left over from a failed parse would surface as a
    // mismatch in a later one.
    zid::JsonReader reader;
    zid::testing::JsonReaderReference reference;
    int trees = 0;
    int failures = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // Every fourth document is soup: 5000 of the 20000.
        const std::string utf8 = i % 4 == 3 ? generator.soup() : generator.document();
        const std::u16string json = zid::fromUtf8(utf8);
        const std::string expected = outcome([&] { return reference.parseText(json); });
        const std::string actual = outcome([&] { return reader.parse(json); });
        ASSERT_EQ(actual, expected) << "document " << i << ": " << utf8;
        // Read from the bytes directly, malformed ones included (they decode to U+FFFD).
        ASSERT_EQ(outcome([&] { return reader.parseUtf8(utf8); }), expected)
            << "document " << i << ": " << utf8;
        // A parse that returns no tree counts among the trees, as "nothing" lacks the prefix. No
        // described tree can start with "failure" either.
        ++(expected.rfind("failure", 0) == 0 ? failures : trees);
    }
    // Both kinds of outcome must be well represented, or the comparison proves little.
    EXPECT_GT(trees, 2000);
    EXPECT_GT(failures, 2000);
}

} // namespace
