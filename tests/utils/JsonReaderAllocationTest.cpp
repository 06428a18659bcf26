// Allocation failures while the reader builds a tree. This program replaces the global operator
// new so that a chosen allocation throws std::bad_alloc; each document is parsed once for every
// allocation it makes, failing that one. Every parse must either give the full tree or fail with a
// SerializationException whose causes hold the std::bad_alloc; nothing from the standard library
// may leave the reader, and the reader must parse the next document normally.

#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

namespace
{

// Counts down the allocations while armed; the one that brings it to zero fails.
long countdown = 0;

void* allocate(size_t size)
{
    if (countdown > 0 && --countdown == 0)
    {
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
    {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}

void* operator new[](size_t size)
{
    return allocate(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}

namespace
{

using zid::JsonReader;
using zid::JsonValue;

std::string describe(const JsonValue& v)
{
    std::string out = v.name() ? zid::toUtf8(*v.name()) + "=" : "";
    if (v.isObject() || v.isArray())
    {
        out += v.isObject() ? "{" : "[";
        for (const JsonValue* c = v.child; c != nullptr; c = c->next)
        {
            out += describe(*c) + ";";
        }
        return out + (v.isObject() ? "}" : "]");
    }
    return out + (v.isNull() ? "null" : zid::toUtf8(*v.asString()));
}

bool causedByBadAlloc(std::exception_ptr level)
{
    while (level)
    {
        try
        {
            std::rethrow_exception(level);
        }
        catch (const std::bad_alloc&)
        {
            return true;
        }
        catch (const zid::Error& e)
        {
            level = e.cause();
        }
        catch (...)
        {
            return false;
        }
    }
    return false;
}

enum class Form
{
    text,
    span,
    utf8
};

struct Case
{
    const char* name;
    Form form;
    std::string json;
    // The failure message without injected failures, or null for a tree.
    const char* message;
};

std::string nested(int depth)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
    {
        out += i % 2 == 0 ? "[1,{a:" : "[\"x\\ty\",";
    }
    out += "null";
    for (int i = depth; i-- > 0;)
    {
        out += i % 2 == 0 ? "}]" : "]";
    }
    return out;
}

std::string wide(int members)
{
    std::string out = "{";
    for (int i = 0; i < members; ++i)
    {
        out += "m" + std::to_string(i) + ": \"" + std::string(static_cast<size_t>(40 + i), 'v') + "\"\n";
    }
    return out + "}";
}

class JsonReaderAllocation : public ::testing::TestWithParam<Case>
{
protected:
    std::unique_ptr<JsonValue> parse(JsonReader& reader, const Case& c, const std::u16string& text)
    {
        switch (c.form)
        {
        case Form::text:
            return reader.parse(text);
        case Form::span:
            return reader.parse(std::span<const char16_t>(text), 0, static_cast<int32_t>(text.size()));
        case Form::utf8:
            return reader.parseUtf8(c.json);
        }
        return nullptr;
    }
};

TEST_P(JsonReaderAllocation, failsAsSerializationErrorAtEveryAllocation)
{
    const Case& c = GetParam();
    const std::u16string text = zid::fromUtf8(c.json);
    JsonReader reader;
    std::string expected;
    if (c.message == nullptr)
    {
        expected = describe(*parse(reader, c, text));
    }
    else
    {
        try
        {
            parse(reader, c, text);
            FAIL() << "no failure";
        }
        catch (const zid::SerializationException& e)
        {
            expected = e.what();
            EXPECT_EQ(expected, c.message);
        }
    }

    int injected = 0;
    for (long failAt = 1; failAt < 100000; ++failAt)
    {
        bool reached = false;
        try
        {
            countdown = failAt;
            auto root = parse(reader, c, text);
            reached = countdown == 0;
            countdown = 0;
            // UTF-8 that fails to scan is read again as decoded text, which may then succeed.
            ASSERT_TRUE(!reached || c.form == Form::utf8)
                << "allocation " << failAt << " failed, yet the parse succeeded";
            ASSERT_EQ(c.message, nullptr);
            EXPECT_EQ(describe(*root), expected);
            if (!reached)
            {
                break;
            }
            ++injected;
        }
        catch (const zid::SerializationException& e)
        {
            reached = countdown == 0;
            countdown = 0;
            if (!reached)
            {
                // Every allocation succeeded: the document's own failure.
                ASSERT_NE(c.message, nullptr) << e.what();
                EXPECT_EQ(std::string(e.what()), c.message);
                break;
            }
            ++injected;
            const bool retried = c.form == Form::utf8 && c.message != nullptr && e.what() == expected;
            EXPECT_TRUE(retried || causedByBadAlloc(e.cause()))
                << "allocation " << failAt << ": " << e.what();
        }
        catch (const std::exception& e)
        {
            countdown = 0;
            FAIL() << "allocation " << failAt << " let " << typeid(e).name() << " out: " << e.what();
        }
    }
    EXPECT_GT(injected, 0);

    // The reader is whole after all those failures.
    std::string after;
    try
    {
        after = describe(*parse(reader, c, text));
    }
    catch (const zid::SerializationException& e)
    {
        after = e.what();
    }
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonReaderAllocation,
    ::testing::Values(Case{"deepText", Form::text, nested(60), nullptr},
                      Case{"deepSpan", Form::span, nested(60), nullptr},
                      Case{"deepUtf8", Form::utf8, "{\"\xc3\xa9t\xc3\xa9\": " + nested(30) + "}", nullptr},
                      Case{"wideText", Form::text, wide(40), nullptr},
                      Case{"failingText", Form::text, "[[1], [2,,3]]",
                           "Error parsing JSON on line 1 near: [[1], [2,*ERROR*,3]]"},
                      Case{"unmatchedUtf8", Form::utf8, "{a: [1, 2, {b: \"c\"}",
                           "Error parsing JSON, unmatched bracket."},
                      Case{"unclosedTopString", Form::text, "\"abc\\", "Error parsing JSON: \"abc\\"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
