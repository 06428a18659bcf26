#pragma once

// The system clipboard through GLFW. Stateless; the application creates one and hands it out.
// Main thread only (GLFW's clipboard functions must be called from it), with GLFW started.

#include "utils/Clipboard.hpp"

namespace zid
{

class DesktopClipboard : public Clipboard
{
public:
    // The text from GLFW, read as UTF-8 (malformed bytes become U+FFFD); absent when the clipboard
    // is empty or holds no text.
    std::optional<std::u16string> getContents() override;
    // Stored as UTF-8.
    void setContents(const std::u16string& contents) override;
};

} // namespace zid
