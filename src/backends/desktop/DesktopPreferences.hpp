#pragma once

// The desktop preferences store: a hash map of text keys and values, loaded from one XML
// properties file when the store is made and written back whole by flush().
//
// The file is UTF-8 without a byte-order mark, every line ending in CR LF:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE properties SYSTEM "http://zid.invalid/dtd/properties.dtd">
//   <properties>
//   <entry key="name">value</entry>            (one line per entry, in map order)
//   </properties>
// In keys "&", "<", ">" and '"' are written as entity references, in values "&", "<" and ">".
// A character outside the basic plane, an unpaired surrogate and every control character that a
// reader would drop or change (any below U+0020 in a key; any below U+0020 except tab and line
// feed in a value) are written as one hexadecimal character reference ("&#x1f600;"), so every
// text reads back exactly.
//
// The reader is the engine's own and resolves nothing from outside: the document type
// declaration is compared as text with the one above (an internal subset is refused), and only
// the five predefined entities and character references are known. The root must be
// `properties`, holding at most one `comment` (ignored) and any number of `entry` elements, each
// with a `key`; a repeated key replaces the earlier value. Line ends inside text read as line
// feeds, and tab, line feed and carriage return inside an attribute value as blanks, as in any
// XML reader. Reading stops at the first fault: the entries read before it stay.
//
// flush() writes the document to a temporary file beside the store's file and then renames it
// over the file, so a failed flush leaves the previous file as it was.
//
// Ownership: the store owns its file handle and its map. Threads: every operation takes the
// store's lock, so flush writes one consistent state of the map.

#include "Preferences.hpp"
#include "utils/ObjectMap.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class FileHandle;
class InputStream;

class DesktopPreferences : public Preferences
{
public:
    // The system identifier of the document type line, compared as text on reading.
    static constexpr std::string_view SYSTEM_ID = "http://zid.invalid/dtd/properties.dtd";

    // An empty store bound to `file`, then loaded from it when it exists. A file that cannot be
    // read or parsed prints its stack trace on standard error and keeps the entries read before
    // the fault; never throws.
    explicit DesktopPreferences(std::unique_ptr<FileHandle> file);
    ~DesktopPreferences() override;
    DesktopPreferences(const DesktopPreferences&) = delete;
    DesktopPreferences& operator=(const DesktopPreferences&) = delete;

    DesktopPreferences& putString(std::u16string_view key, std::u16string_view value) override;
    std::optional<std::u16string> getString(std::u16string_view key,
                                            const std::optional<std::u16string>& defaultValue) override;
    // Throws ZidRuntimeException "Error writing preferences: " + the file's path form, with the
    // failure as cause; the previous file then stays as it was.
    void flush() override;

    // The whole document of `properties` as the file holds it.
    static std::string writeDocument(ObjectMap<std::u16string, std::u16string>& properties);
    // Reads a document from `in`, putting each entry into `properties` when its end tag is read.
    // Throws ZidRuntimeException "Malformed preferences document, line " + line + ": " + reason
    // at the first fault; read errors of the stream pass unchanged.
    static void readDocument(InputStream& in, ObjectMap<std::u16string, std::u16string>& properties);

private:
    mutable std::mutex lock;
    ObjectMap<std::u16string, std::u16string> properties;
    std::unique_ptr<FileHandle> file;
};

} // namespace zid
