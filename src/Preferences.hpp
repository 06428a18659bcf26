#pragma once

// A named store of text values under text keys, kept in memory and written back whole by
// flush(). The application hands out one store per name (Application::getPreferences) and owns
// it. Values set by putString live only in memory until flush().
//
// Threads: the desktop store guards its map with its own lock; the engine uses stores from the
// main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class Preferences
{
public:
    virtual ~Preferences() = default;

    // Sets the value in memory, replacing an earlier one; returns this store.
    virtual Preferences& putString(std::u16string_view key, std::u16string_view value) = 0;
    // The stored value, or `defaultValue` (which may be absent) when the key is not stored.
    virtual std::optional<std::u16string> getString(std::u16string_view key,
                                                    const std::optional<std::u16string>& defaultValue) = 0;
    // Writes the whole store to its file. Throws ZidRuntimeException when that fails.
    virtual void flush() = 0;
};

} // namespace zid
