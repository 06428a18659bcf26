#include "utils/StrictJsonReader.hpp"

#include "utils/JsonStrictScan.hpp"

namespace zid
{

// The scan's sink: each token goes to the reader's tree steps exactly as the lenient scan hands
// it over (a quoted token's characters between the quotes, a number or literal as it stands).
struct StrictJsonReader::Builder
{
    StrictJsonReader* reader;

    void open(bool object)
    {
        if (object)
        {
            reader->startObject();
        }
        else
        {
            reader->startArray();
        }
    }
    void close() { reader->pop(); }
    void name(std::u16string_view raw, bool escaped) { reader->deliverName(raw, escaped); }
    void value(std::u16string_view raw, bool escaped, bool quoted)
    {
        reader->deliverValue(raw, escaped, !quoted);
    }
};

bool StrictJsonReader::read(std::u16string_view text, std::unique_ptr<JsonValue>& out,
                            const JsonStrictOptions& options)
{
    out.reset();
    reset();
    bool passed = false;
    try
    {
        passed = detail::StrictScan<char16_t, Builder>(text, options, nullptr, Builder{this}).run();
    }
    catch (...)
    {
        reset();
        throw;
    }
    if (passed)
    {
        out = std::move(owner);
    }
    reset();
    return passed;
}

} // namespace zid
