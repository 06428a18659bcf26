#pragma once

// One file or directory, named by a path and a file type. The handle is a value: it holds its
// path (in the platform's normal form: repeated separators collapsed, no trailing separator, on
// Windows every "/" held as "\"; the empty path stands for the root of its type) and its type,
// and no open resource. Streams and readers it returns belong to the caller.
//
// The base reads, writes, lists, queries and moves to a child, a sibling or the parent; which
// platform file a path names (`file`) and which kind of handle a new path takes (`withPath`) are
// the platform handle's, so that code holding a FileHandle never names a platform's handle.
// Reading by type: Classpath reads only the resource stored inside the program under the
// handle's path; Internal and Local read the file, else that resource; External and Absolute
// read the file. Classpath and Internal handles refuse to write, create directories or delete.
//
// Two text forms appear in messages: the path form (`path`, every "\" written "/") and the
// stored form (the path exactly as held). Every failure is a ZidRuntimeException; one caused by
// the platform carries the platform's error as cause.
//
// Threads: handles share no state; any thread may use them. Every operation blocks on the
// calling thread.

#include "Files.hpp"

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class InputStream;
class OutputStream;
class Reader;

class FileHandle
{
public:
    // `path` is engine text, turned into the platform's normal form.
    FileHandle(std::u16string_view path, Files::FileType type);
    // A platform path, turned into the platform's normal form. (A template so that text, which
    // converts to a platform path too, always takes the constructor above.)
    template <typename PlatformPath>
        requires std::same_as<PlatformPath, std::filesystem::path>
    FileHandle(const PlatformPath& file, Files::FileType type) : file_(normalPlatformPath(file)), type_(type)
    {
    }
    virtual ~FileHandle() = default;

    // The path form: the stored path with every backslash written as "/".
    std::u16string path() const;
    // The last component of the stored path; empty for the empty path.
    std::u16string name() const;
    // The part of name() after its last "."; empty when the name holds no ".".
    std::u16string extension() const;
    // name() up to its last "."; the whole name when it holds no ".".
    std::u16string nameWithoutExtension() const;
    Files::FileType type() const noexcept { return type_; }
    // The platform file this handle names. Never fails.
    virtual std::filesystem::path file() const = 0;

    // A byte stream over the file or the stored resource. Throws "File not found: " + stored path
    // + " (" + type + ")" when the resource is needed and absent, "Cannot open a stream to a
    // directory: " or "Error reading file: " + stored path + " (" + type + ")" when the file
    // cannot be opened.
    std::unique_ptr<InputStream> read() const;
    // A reader decoding read() with the named character set ("UTF-8"; the only one supported).
    // Another name throws "Error reading file: " + path form, with the cause.
    std::unique_ptr<Reader> reader(std::string_view charset) const;
    // A reader decoding read() as UTF-8 through a buffer of `bufferSize` bytes. Throws
    // ArgumentError "Buffer size <= 0" before opening anything.
    std::unique_ptr<Reader> reader(int32_t bufferSize) const;
    // The whole content decoded as UTF-8 (a malformed sequence becomes U+FFFD). The errors of
    // length and read pass unchanged; a failing read throws "Error reading layout file: " + path
    // form, with the cause.
    std::u16string readString() const;
    // The whole content. The errors of length and read pass unchanged; a failing read throws
    // "Error reading file: " + path form, with the cause.
    std::vector<uint8_t> readBytes() const;

    // A byte stream that replaces the file's content, or appends to it; missing parent
    // directories are created first. Throws "Cannot write to a classpath file: " / "Cannot write
    // to an internal file: " + stored path, and "Cannot open a stream to a directory: " or "Error
    // writing file: " + stored path + " (" + type + ")" when the file cannot be opened.
    std::unique_ptr<OutputStream> write(bool append) const;
    // Writes all of `bytes` as write(append) does and closes the stream in every case; a failing
    // write throws "Error writing file: " + stored path + " (" + type + ")", with the cause.
    void writeBytes(std::span<const uint8_t> bytes, bool append) const;

    // Handles of the directory's entries (child of each name, in the platform's listing order);
    // empty when the file is no directory or cannot be listed. Classpath throws "Cannot list a
    // classpath directory: " + stored path.
    std::vector<std::unique_ptr<FileHandle>> list() const;
    // The entries whose platform file `filter` accepts, in listing order.
    std::vector<std::unique_ptr<FileHandle>>
    list(const std::function<bool(const std::filesystem::path&)>& filter) const;
    // Whether the file is a directory; always false for Classpath.
    bool isDirectory() const;

    // A handle of the same kind as this one for `path` (engine text) and `type`.
    virtual std::unique_ptr<FileHandle> withPath(std::u16string_view path, Files::FileType type) const = 0;
    // A handle of the same kind, path form and type.
    std::unique_ptr<FileHandle> copy() const { return withPath(path(), type_); }
    // A handle of the same kind and type for `name` below this path: `name` alone for the empty
    // path, else `name` joined under this path.
    virtual std::unique_ptr<FileHandle> child(std::u16string_view name) const;
    // A handle of the same kind and type for `name` beside this one: `name` joined under this
    // path's parent part, or `name` alone for a single name. Throws ZidRuntimeException "Cannot
    // get the sibling of the root." for the empty path.
    virtual std::unique_ptr<FileHandle> sibling(std::u16string_view name) const;
    // A handle of the same kind and type for the directory above: the parent part; without one,
    // the root "/" for Absolute and the empty path otherwise.
    virtual std::unique_ptr<FileHandle> parent() const;

    // Creates the directory and every missing parent; whether that worked is not reported.
    // Throws "Cannot mkdirs with a classpath file: " / "Cannot mkdirs with an internal file: " +
    // stored path.
    void mkdirs() const;
    // Classpath: the resource exists. Internal: the file, else the resource exists. Others: the
    // file exists.
    bool exists() const;
    // Deletes the file, or the directory with everything below it; returns whether the final
    // deletion worked (false when nothing was there). Symbolic links are removed themselves and
    // never followed, so nothing outside the tree is touched, even when the handle's own file is a
    // link. Throws "Cannot delete a classpath file: " / "Cannot delete an internal file: " +
    // stored path.
    bool deleteDirectory() const;
    // Size in bytes. Classpath: the resource's. Internal: the file's when it exists, else the
    // resource's (a missing resource throws read's "File not found"). Others: the file's, 0 when
    // missing.
    int64_t length() const;
    // The file's modification time in milliseconds since 1970-01-01 UTC; 0 when it is missing.
    int64_t lastModified() const;

    // Same type and equal path form.
    bool equals(const FileHandle& other) const;
    bool operator==(const FileHandle& other) const { return equals(other); }
    // 67 x (37 + hash of the type) + text hash of the path form, wrapping.
    int32_t hashCode() const;
    // The path form.
    std::u16string toString() const;

protected:
    // The stored path as engine text.
    std::u16string storedPath() const;
    // The stored path as UTF-8, for messages.
    std::string storedPathUtf8() const;

    // The stored path in the platform's normal form.
    std::filesystem::path file_;
    Files::FileType type_;

private:
    static std::filesystem::path normalPlatformPath(const std::filesystem::path& file);
    // The stored path + " (" + type + ")".
    std::string describe() const;
};

namespace detail
{

// The separator of platform paths ('/', or '\' on Windows).
inline constexpr char16_t PATH_SEPARATOR = static_cast<char16_t>(std::filesystem::path::preferred_separator);

// The normal form of `path` for a platform with `separator`: with '\' every "/" becomes "\";
// runs of separators collapse to one; a trailing separator is dropped unless it is all that is
// left (the root).
std::u16string normalForm(std::u16string_view path, char16_t separator);
// `root` followed by `path` with exactly one separator between them (none when either is empty).
std::u16string joinPath(std::u16string_view root, std::u16string_view path, char16_t separator);
// Everything before the last separator of a path in normal form; the root alone for a path
// whose only separator leads it; nothing for a single name, the empty path or the root.
std::optional<std::u16string> parentPart(std::u16string_view path, char16_t separator);
// Engine text to a platform path and back (UTF-8 on POSIX; malformed bytes become U+FFFD).
std::filesystem::path toPlatformPath(std::u16string_view text);
std::u16string toText(const std::filesystem::path& path);

} // namespace detail

} // namespace zid
