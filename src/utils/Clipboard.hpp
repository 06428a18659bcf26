#pragma once

// The system clipboard as the engine's text fields use it. Main thread only.

#include <optional>
#include <string>

namespace zid
{

class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // The clipboard's text; absent when it holds no text.
    virtual std::optional<std::u16string> getContents() = 0;
    virtual void setContents(const std::u16string& contents) = 0;
};

} // namespace zid
