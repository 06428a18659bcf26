#pragma once

// Reads text from outside as strict JSON in one pass: the pass that checks the text against the
// strict grammar (as scanStrictJson does) builds the tree as it goes, with the lenient reader's own
// tree steps, so a text that passes gives the very tree JsonReader would build from it. A text
// that fails gives no tree. For datagrams and bodies that must be strict JSON and are then read.
//
// Costs: one pass, linear in the text; the tree's allocations and the stack of open containers
// (at most maxDepth). Threads: one thread at a time, as JsonReader.

#include "utils/JsonReader.hpp"
#include "utils/JsonStrict.hpp"

#include <memory>
#include <string_view>

namespace zid
{

class StrictJsonReader : private JsonReader
{
public:
    StrictJsonReader() = default;

    // True with the tree of `text` in `out` when `text` is one strict JSON value under `options`
    // (requireUtf8 does not apply to text); false with `out` empty otherwise. Throws
    // only what building the tree throws (out of memory).
    bool read(std::u16string_view text, std::unique_ptr<JsonValue>& out,
              const JsonStrictOptions& options = {});

private:
    struct Builder;
};

} // namespace zid
