/*
 * Opens, measures, lists, creates and deletes files named by a path and a type, falling back to
 * resources stored in the program for some types. Path text is normalised once at construction,
 * and the helpers for parent, child and sibling rely on that form. Disk access goes through C
 * streams and std::filesystem; reading text puts a UTF-8 decoder on top of the byte stream that
 * read() returns. Low-level failures start as IoError and reach callers as the cause of a
 * ZidRuntimeException. Handles keep no stream, so the file may change between two calls.
 */
#include "files/FileHandle.hpp"

#include "utils/EmbeddedResources.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace zid
{

namespace fs = std::filesystem;

namespace detail
{

std::u16string normalForm(std::u16string_view path, char16_t separator)
{
    std::u16string out;
    out.reserve(path.size());
    for (char16_t c : path)
    {
        // Converted before the repeat test, so a mixed run counts as one: with '\' as separator,
        // a/\b/ becomes a\b.
        if (separator == u'\\' && c == u'/')
        {
            c = u'\\';
        }
        if (c == separator && !out.empty() && out.back() == separator)
        {
            continue;
        }
        out += c;
    }
    // Runs are already collapsed, so at most one separator is left to drop. The size test keeps a
    // lone separator, which is the root.
    if (out.size() > 1 && out.back() == separator)
    {
        out.pop_back();
    }
    return out;
}

std::u16string joinPath(std::u16string_view root, std::u16string_view path, char16_t separator)
{
    if (root.empty())
    {
        return std::u16string(path);
    }
    if (path.empty())
    {
        return std::u16string(root);
    }
    std::u16string out(root);
    const bool rootEnds = root.back() == separator;
    const bool pathStarts = path.front() == separator;
    // One separator is taken off the path, not a whole run; the result is in normal form only when
    // both parts are.
    if (rootEnds && pathStarts)
    {
        path.remove_prefix(1);
    }
    else if (!rootEnds && !pathStarts)
    {
        out += separator;
    }
    out += path;
    return out;
}

std::optional<std::u16string> parentPart(std::u16string_view path, char16_t separator)
{
    // Needs normal form, because a trailing separator would be taken for the last division. With
    // '/': "/a/b" finds index 2 and gives "/a"; "/a" finds 0 and gives "/"; "/" and "a" give
    // nothing.
    const size_t last = path.rfind(separator);
    if (last == std::u16string_view::npos)
    {
        return std::nullopt;
    }
    if (last == 0)
    {
        if (path.size() == 1)
        {
            return std::nullopt;
        }
        return std::u16string(1, separator);
    }
    return std::u16string(path.substr(0, last));
}

fs::path toPlatformPath(std::u16string_view text)
{
#ifdef _WIN32
    // wchar_t is 16 bits wide on Windows, so the code units copy one for one, surrogates included.
    return fs::path(std::wstring(text.begin(), text.end()));
#else
    return fs::path(toUtf8(text));
#endif
}

std::u16string toText(const fs::path& path)
{
#ifdef _WIN32
    const std::wstring& native = path.native();
    return std::u16string(native.begin(), native.end());
#else
    return fromUtf8(path.native());
#endif
}

} // namespace detail

namespace
{

// The platform's text for the last failure of a C library call.
std::string errnoMessage(const fs::path& file, int error)
{
    // The error number comes in as an argument, so it is read before the text conversion here can
    // change errno.
    return toUtf8(detail::toText(file)) + " (" + std::strerror(error) + ")";
}

// Returns null on failure with the reason in errno, which callers must pick up before making
// another library call. The caller owns the stream.
std::FILE* openFile(const fs::path& file, const char* mode)
{
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(file.c_str(), wideMode.c_str());
#else
    return std::fopen(file.c_str(), mode);
#endif
}

// Rejects negative values so that the later casts to size_t cannot turn -1 into a huge count. It
// knows nothing of the buffer's size; staying inside the buffer is the caller's duty.
void checkRange(int32_t offset, int32_t length)
{
    if (offset < 0 || length < 0)
    {
        throw IndexError("offset " + std::to_string(offset) + ", length " + std::to_string(length));
    }
}

// Reads a file through the C library's buffered stream; closed at the latest when destroyed.
class FileInputStream final : public InputStream
{
public:
    // Takes over the open stream, which must not be null; the path is kept for error messages.
    FileInputStream(std::FILE* handle, fs::path file_) noexcept : stream(handle), file(std::move(file_)) {}
    // Not copyable, since two owners would close the same C stream twice.
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;
    ~FileInputStream() override
    {
        if (stream != nullptr)
        {
            std::fclose(stream);
        }
    }

    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override
    {
        checkRange(offset, length);
        if (stream == nullptr)
        {
            throw IoError("Stream closed");
        }
        // Answered before fread, whose 0 for an empty request would otherwise be taken for the end
        // of the file.
        if (length == 0)
        {
            return 0;
        }
        // fread keeps going until the request is filled, the file ends or an error occurs, so the
        // error state matters here just when nothing was read; bytes obtained before an error are
        // still delivered.
        const size_t n = std::fread(buffer + offset, 1, static_cast<size_t>(length), stream);
        if (n == 0)
        {
            if (std::ferror(stream))
            {
                throw IoError(errnoMessage(file, errno));
            }
            // -1 marks the end; Utf8Reader::fill depends on telling it apart from a count of 0.
            return -1;
        }
        return static_cast<int32_t>(n);
    }

    void close() override
    {
        if (stream == nullptr)
        {
            return;
        }
        // The member is cleared first because fclose gives up the stream even when it fails. A
        // repeated close then does nothing, and the destructor does not close it again.
        std::FILE* handle = stream;
        stream = nullptr;
        if (std::fclose(handle) != 0)
        {
            throw IoError(errnoMessage(file, errno));
        }
    }

private:
    std::FILE* stream;
    fs::path file;
};

// Writes a file without buffering of its own, so every write reaches the operating system before
// it returns and close has nothing left to lose.
class FileOutputStream final : public OutputStream
{
public:
    FileOutputStream(std::FILE* handle, fs::path file_) noexcept : stream(handle), file(std::move(file_))
    {
        // setvbuf has to come before any other operation on the stream, so it belongs in the
        // constructor.
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;
    ~FileOutputStream() override
    {
        if (stream != nullptr)
        {
            std::fclose(stream);
        }
    }

    void write(const uint8_t* buffer, int32_t offset, int32_t length) override
    {
        checkRange(offset, length);
        if (stream == nullptr)
        {
            throw IoError("Stream closed");
        }
        if (length == 0)
        {
            return;
        }
        // A short count is a failure, but part of the data may already be in the file; nothing is
        // rolled back.
        if (std::fwrite(buffer + offset, 1, static_cast<size_t>(length), stream) !=
            static_cast<size_t>(length))
        {
            throw IoError(errnoMessage(file, errno));
        }
    }

    void close() override
    {
        if (stream == nullptr)
        {
            return;
        }
        // Cleared before closing for the same reason as in the input stream: a failed fclose must
        // not be followed by a second one.
        std::FILE* handle = stream;
        stream = nullptr;
        if (std::fclose(handle) != 0)
        {
            throw IoError(errnoMessage(file, errno));
        }
    }

private:
    std::FILE* stream;
    fs::path file;
};

// How many bytes at the end of data[0, end) start a UTF-8 sequence that is still incomplete and
// must wait for more input. Cutting before a byte that is no continuation byte never changes
// the decoding, since a decoder starts a new sequence at such a byte.
int32_t incompleteTail(const uint8_t* data, int32_t end) noexcept
{
    // Three bytes are enough to look at, since the longest UTF-8 sequence has four and an
    // incomplete one therefore at most three.
    for (int32_t back = 1; back <= 3 && back <= end; ++back)
    {
        const uint8_t b = data[end - back];
        if ((b & 0xC0) == 0x80)
        {
            continue;
        }
        // The lead byte tells the full length. Ending in E2 82, the loop reaches E2 at back = 2; 3
        // > 2, so 2 bytes wait. Ending in E2 82 AC, it gets there at back = 3 and nothing waits.
        const int32_t sequenceLength = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return sequenceLength > back ? back : 0;
    }
    // Continuation bytes without a lead byte in reach cannot be completed by later input, so they
    // go to the decoder now.
    return 0;
}

// Decodes a byte stream as UTF-8, `chunkBytes` bytes at a time; sequences split between two reads
// of the stream decode as if read at once, and each malformed sequence becomes U+FFFD.
class Utf8Reader final : public Reader
{
public:
    // The 3 extra bytes hold the carried start of a sequence in front of a full chunk. chunkBytes
    // must be positive; reader(int32_t) checks this before constructing.
    Utf8Reader(std::unique_ptr<InputStream> in, int32_t chunkBytes)
        : input(std::move(in)), chunk(chunkBytes), bytes(static_cast<size_t>(chunkBytes) + 3)
    {
    }

    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        checkRange(offset, length);
        if (input == nullptr)
        {
            throw IoError("Stream closed");
        }
        if (length == 0)
        {
            return 0;
        }
        // A loop, because a fill may succeed without yielding text. With 1-byte chunks, E2 82 AC
        // needs three fills: the first two just carry bytes over, the third decodes one character.
        while (position >= decoded.size())
        {
            if (!fill())
            {
                return -1;
            }
        }
        // Hands out what is already decoded rather than filling the request, so a short count does
        // not mean the end. Counting is in UTF-16 units, so a surrogate pair may be split between
        // two calls.
        const size_t n = std::min(decoded.size() - position, static_cast<size_t>(length));
        std::copy_n(decoded.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }

    void close() override
    {
        if (input != nullptr)
        {
            // Moved to a local first, so the reader counts as closed and the stream is destroyed
            // even if its close throws. Decoded text not yet read is given up.
            const std::unique_ptr<InputStream> in = std::move(input);
            in->close();
        }
    }

private:
    // Decodes the next chunk into `decoded` (possibly empty); false at the end of the input.
    bool fill()
    {
        // Keeps the source from being read again after it reported its end.
        if (ended)
        {
            return false;
        }
        // Discards the old text, so fill may run only once all of it has been handed out, as the
        // loop in read ensures.
        decoded.clear();
        position = 0;
        // New bytes go right behind the carried ones, so a split sequence lies in one piece for
        // the decoder.
        const int32_t n = input->read(bytes.data(), carried, chunk);
        // The count is used as an index below, so a value outside -1 to chunk would lead past the
        // buffer.
        if (n < -1 || n > chunk)
        {
            throw IoError("Stream read returned " + std::to_string(n) + " for " + std::to_string(chunk) +
                          " bytes requested");
        }
        if (n == -1)
        {
            ended = true;
            // A sequence still incomplete at the end is malformed; the decoder replaces it.
            decode(carried);
            carried = 0;
            // True when leftover bytes still gave text; the following call then stops at the ended
            // flag.
            return !decoded.empty();
        }
        const int32_t end = carried + n;
        const int32_t keep = incompleteTail(bytes.data(), end);
        decode(end - keep);
        // memmove because the ranges can overlap: with end = 4 and keep = 3, bytes 1 to 3 move to
        // 0 to 2.
        std::memmove(bytes.data(), bytes.data() + end - keep, static_cast<size_t>(keep));
        carried = keep;
        return true;
    }

    void decode(int32_t count)
    {
        // For a count of 0, decoded stays empty as fill left it.
        if (count > 0)
        {
            decoded = fromUtf8(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(count)));
        }
    }

    std::unique_ptr<InputStream> input;
    int32_t chunk;
    std::vector<uint8_t> bytes;
    // Bytes of an incomplete sequence kept at the front of `bytes`.
    int32_t carried = 0;
    bool ended = false;
    std::u16string decoded;
    size_t position = 0;
};

bool isUtf8(std::string_view charset) noexcept
{
    // Folds ASCII letters alone, independent of the locale. Just the charset argument is folded,
    // so the names compared against must be written in upper case.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    auto is = [&](std::string_view name)
    {
        return std::equal(charset.begin(), charset.end(), name.begin(), name.end(),
                          [&](char a, char b) { return upper(a) == b; });
    };
    return is("UTF-8") || is("UTF8");
}

// The 64-bit length cut to 32 bits; 512 when that is 0.
int32_t estimateOf(int64_t length) noexcept
{
    // Keeps the low 32 bits, so the result can be negative: 3 GiB (3221225472) gives -1073741824,
    // and exactly 4 GiB gives 0 and thus 512. The result is a size hint, not a length to rely on.
    const auto cut = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(length)));
    return cut == 0 ? 512 : cut;
}

bool fileExists(const fs::path& file)
{
    // With the error_code overload a failed query does not throw; it counts as "does not exist".
    std::error_code error;
    return fs::exists(file, error);
}

int64_t fileLength(const fs::path& file)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error)
    {
        return 0;
    }
    // Capped before the cast so that a huge size cannot come out negative.
    return static_cast<int64_t>(std::min<uintmax_t>(size, std::numeric_limits<int64_t>::max()));
}

// The stored resource of a handle: the lookup is asked for "/" + the path form.
std::unique_ptr<EmbeddedResources::ResourceStream> resourceOf(const std::u16string& pathForm)
{
    return EmbeddedResources::open("/" + toUtf8(pathForm));
}

// Removes `file`; a directory (not a link to one) loses everything below it first. Links are
// removed themselves, never followed. Failures below are ignored; returns whether `file` itself
// was removed.
bool removeTree(const fs::path& file)
{
    std::error_code error;
    // symlink_status looks at the link itself; status would follow it, and the recursion would
    // empty the directory it points to.
    const fs::file_status status = fs::symlink_status(file, error);
    if (error || status.type() == fs::file_type::not_found)
    {
        return false;
    }
    if (status.type() == fs::file_type::directory)
    {
        // The names first, so that removing entries does not disturb the listing.
        std::vector<fs::path> entries;
        // A listing error just ends the loop; the entries found so far are still removed.
        for (fs::directory_iterator it(file, error), end; !error && it != end; it.increment(error))
        {
            entries.push_back(it->path());
        }
        for (const fs::path& entry : entries)
        {
            // The result can be ignored, because an entry that survives keeps the directory
            // non-empty and makes the final remove fail.
            removeTree(entry);
        }
    }
    // Drops any listing error, so the answer depends on the final remove alone.
    error.clear();
    return fs::remove(file, error) && !error;
}

} // namespace

FileHandle::FileHandle(std::u16string_view path_, Files::FileType type)
    : file_(detail::toPlatformPath(detail::normalForm(path_, detail::PATH_SEPARATOR))), type_(type)
{
}

fs::path FileHandle::normalPlatformPath(const fs::path& file)
{
    return detail::toPlatformPath(detail::normalForm(detail::toText(file), detail::PATH_SEPARATOR));
}

std::u16string FileHandle::storedPath() const
{
    return detail::toText(file_);
}

std::string FileHandle::storedPathUtf8() const
{
    return toUtf8(storedPath());
}

std::string FileHandle::describe() const
{
    return storedPathUtf8() + " (" + std::string(Files::typeName(type_)) + ")";
}

// Resource lookups, equals and hashCode all use this form, so changing it changes which resources
// are found and which handles are equal.
std::u16string FileHandle::path() const
{
    std::u16string text = storedPath();
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return text;
}

std::u16string FileHandle::name() const
{
    const std::u16string text = storedPath();
    const size_t last = text.rfind(detail::PATH_SEPARATOR);
    // The root "/" gives an empty name, since nothing follows its separator.
    return last == std::u16string::npos ? text : text.substr(last + 1);
}

std::u16string FileHandle::extension() const
{
    const std::u16string n = name();
    const size_t dot = n.rfind(u'.');
    // "a.tar.gz" gives "gz" and ".profile" gives "profile". "a." gives an empty text, just as a
    // name without a dot does.
    return dot == std::u16string::npos ? std::u16string() : n.substr(dot + 1);
}

std::u16string FileHandle::nameWithoutExtension() const
{
    const std::u16string n = name();
    const size_t dot = n.rfind(u'.');
    // Cuts at the same dot as extension(): "a.tar.gz" gives "a.tar", and ".profile" gives an empty
    // text.
    return dot == std::u16string::npos ? n : n.substr(0, dot);
}

std::unique_ptr<InputStream> FileHandle::read() const
{
    const fs::path platformFile = file();
    // The choice is made once, before opening. If the file disappears after this test, the open
    // below fails and there is no second try with the resource.
    const bool useResource = type_ == Files::FileType::Classpath ||
                             ((type_ == Files::FileType::Internal || type_ == Files::FileType::Local) &&
                              !fileExists(platformFile));
    if (useResource)
    {
        std::unique_ptr<InputStream> stream = resourceOf(path());
        if (stream == nullptr)
        {
            throw ZidRuntimeException("File not found: " + describe());
        }
        return stream;
    }

    std::error_code error;
    std::FILE* handle = openFile(platformFile, "rb");
    // Saved at once, because the directory query below may change errno.
    const int openError = errno;
    // Opening a directory for reading succeeds on some platforms; it is refused all the same.
    if (handle != nullptr && !fs::is_directory(platformFile, error))
    {
        return std::make_unique<FileInputStream>(handle, platformFile);
    }
    // An open that succeeded on a directory left no error of its own, so EISDIR stands in as the
    // cause.
    const int cause = handle != nullptr ? EISDIR : openError;
    if (handle != nullptr)
    {
        std::fclose(handle);
    }
    const auto platformError = std::make_exception_ptr(IoError(errnoMessage(platformFile, cause)));
    // Asked again because on other platforms the open itself fails for a directory, and that case
    // should get the same message.
    if (fs::is_directory(platformFile, error))
    {
        throw ZidRuntimeException("Cannot open a stream to a directory: " + describe(), platformError);
    }
    throw ZidRuntimeException("Error reading file: " + describe(), platformError);
}

std::unique_ptr<Reader> FileHandle::reader(std::string_view charset) const
{
    // Opened before the charset is checked, so a missing file is reported as such even when the
    // charset is unsupported too.
    std::unique_ptr<InputStream> stream = read();
    if (!isUtf8(charset))
    {
        StreamUtils::closeQuietly(stream.get());
        throw ZidRuntimeException(
            "Error reading file: " + toUtf8(toString()),
            std::make_exception_ptr(IoError("Unsupported character set: " + std::string(charset))));
    }
    return std::make_unique<Utf8Reader>(std::move(stream), StreamUtils::DEFAULT_BUFFER_SIZE);
}

std::unique_ptr<Reader> FileHandle::reader(int32_t bufferSize) const
{
    if (bufferSize <= 0)
    {
        throw ArgumentError("Buffer size <= 0");
    }
    return std::make_unique<Utf8Reader>(read(), bufferSize);
}

std::u16string FileHandle::readString() const
{
    std::u16string text;
    // The estimate can be negative or very large, so it is clamped to 0 to 1048576. UTF-8 never
    // decodes to more UTF-16 units than it has bytes, so when a smaller file's size is known the
    // text does not have to regrow.
    text.reserve(static_cast<size_t>(std::clamp(estimateOf(length()), 0, 1 << 20)));
    // Outside the try block, so that errors from opening are not wrapped a second time.
    Utf8Reader input(read(), StreamUtils::DEFAULT_BUFFER_SIZE);
    try
    {
        char16_t buffer[256];
        for (;;)
        {
            const int32_t n = input.read(buffer, 0, 256);
            if (n == -1)
            {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    catch (const IoError&)
    {
        // Closed quietly so that a close failure cannot replace the read error, which is still the
        // current exception on the next line.
        StreamUtils::closeQuietly(&input);
        throw ZidRuntimeException("Error reading layout file: " + toUtf8(toString()),
                                  std::current_exception());
    }
    StreamUtils::closeQuietly(&input);
    return text;
}

std::vector<uint8_t> FileHandle::readBytes() const
{
    // Measured before opening, so for a missing resource the "File not found" error already comes
    // from length().
    const int32_t estimate = estimateOf(length());
    std::unique_ptr<InputStream> input = read();
    try
    {
        std::vector<uint8_t> bytes = StreamUtils::copyStreamToByteArray(*input, estimate);
        StreamUtils::closeQuietly(input.get());
        return bytes;
    }
    catch (const IoError&)
    {
        StreamUtils::closeQuietly(input.get());
        throw ZidRuntimeException("Error reading file: " + toUtf8(toString()), std::current_exception());
    }
}

std::unique_ptr<OutputStream> FileHandle::write(bool append) const
{
    if (type_ == Files::FileType::Classpath)
    {
        throw ZidRuntimeException("Cannot write to a classpath file: " + storedPathUtf8());
    }
    if (type_ == Files::FileType::Internal)
    {
        throw ZidRuntimeException("Cannot write to an internal file: " + storedPathUtf8());
    }
    // Failures to create the directories are not reported here; they show up as a failed open
    // below.
    parent()->mkdirs();
    const fs::path platformFile = file();
    // "wb" empties an existing file on opening, even if nothing is written afterwards; "ab" keeps
    // the content and adds to its end.
    std::FILE* handle = openFile(platformFile, append ? "ab" : "wb");
    if (handle != nullptr)
    {
        return std::make_unique<FileOutputStream>(handle, platformFile);
    }
    // The message is built before the directory query, which could overwrite errno.
    const auto platformError = std::make_exception_ptr(IoError(errnoMessage(platformFile, errno)));
    std::error_code error;
    if (fs::is_directory(platformFile, error))
    {
        throw ZidRuntimeException("Cannot open a stream to a directory: " + describe(), platformError);
    }
    throw ZidRuntimeException("Error writing file: " + describe(), platformError);
}

void FileHandle::writeBytes(std::span<const uint8_t> bytes, bool append) const
{
    std::unique_ptr<OutputStream> output = write(append);
    try
    {
        // One write unless the bytes pass what a single stream write takes.
        constexpr size_t MAX_WRITE = static_cast<size_t>(std::numeric_limits<int32_t>::max());
        // 3000000000 bytes go out as 2147483647 and then 852516353. For empty input the loop does
        // not run, but the file has already been created or, without append, emptied.
        for (size_t at = 0; at < bytes.size(); at += MAX_WRITE)
        {
            const size_t n = std::min(bytes.size() - at, MAX_WRITE);
            output->write(bytes.data() + at, 0, static_cast<int32_t>(n));
        }
    }
    catch (const IoError&)
    {
        StreamUtils::closeQuietly(output.get());
        throw ZidRuntimeException("Error writing file: " + describe(), std::current_exception());
    }
    StreamUtils::closeQuietly(output.get());
}

std::vector<std::unique_ptr<FileHandle>> FileHandle::list() const
{
    return list([](const fs::path&) { return true; });
}

std::vector<std::unique_ptr<FileHandle>>
FileHandle::list(const std::function<bool(const fs::path&)>& filter) const
{
    if (type_ == Files::FileType::Classpath)
    {
        throw ZidRuntimeException("Cannot list a classpath directory: " + storedPathUtf8());
    }
    std::vector<std::unique_ptr<FileHandle>> handles;
    std::vector<fs::path> entries;
    std::error_code error;
    // The listing is finished before the filter runs, so a filter that changes the directory does
    // not disturb the iteration.
    for (fs::directory_iterator it(file(), error), end; !error && it != end; it.increment(error))
    {
        entries.push_back(it->path());
    }
    // Also covers an error partway through: the entries collected until then are dropped rather
    // than returned as a partial list.
    if (error)
    {
        return handles;
    }
    for (const fs::path& entry : entries)
    {
        if (filter(entry))
        {
            // The filter sees the full platform path, but the handle is built from the entry's
            // file name, so it stays relative to this handle: under "data", the entry a.txt
            // becomes "data/a.txt".
            handles.push_back(child(detail::toText(entry.filename())));
        }
    }
    return handles;
}

bool FileHandle::isDirectory() const
{
    if (type_ == Files::FileType::Classpath)
    {
        return false;
    }
    std::error_code error;
    // Asks the disk alone, so for an Internal handle a directory that exists just among the stored
    // resources gives false.
    return fs::is_directory(file(), error);
}

std::unique_ptr<FileHandle> FileHandle::child(std::u16string_view name) const
{
    const std::u16string stored = storedPath();
    if (stored.empty())
    {
        return withPath(name, type_);
    }
    return withPath(detail::joinPath(stored, name, detail::PATH_SEPARATOR), type_);
}

std::unique_ptr<FileHandle> FileHandle::sibling(std::u16string_view name) const
{
    const std::u16string stored = storedPath();
    if (stored.empty())
    {
        throw ZidRuntimeException("Cannot get the sibling of the root.");
    }
    const std::optional<std::u16string> parentPath = detail::parentPart(stored, detail::PATH_SEPARATOR);
    if (!parentPath)
    {
        return withPath(name, type_);
    }
    // "a/b" with "c" gives "a/c"; "/b" has the parent "/", and joinPath adds no second separator,
    // giving "/c".
    return withPath(detail::joinPath(*parentPath, name, detail::PATH_SEPARATOR), type_);
}

std::unique_ptr<FileHandle> FileHandle::parent() const
{
    const std::optional<std::u16string> parentPath = detail::parentPart(storedPath(), detail::PATH_SEPARATOR);
    if (parentPath)
    {
        return withPath(*parentPath, type_);
    }
    // The root is its own parent, and so is the empty path for types other than Absolute. Code
    // that climbs upwards must test for that itself, as there is no null result to stop at.
    const std::u16string root =
        type_ == Files::FileType::Absolute ? std::u16string(1, detail::PATH_SEPARATOR) : std::u16string();
    return withPath(root, type_);
}

void FileHandle::mkdirs() const
{
    if (type_ == Files::FileType::Classpath)
    {
        throw ZidRuntimeException("Cannot mkdirs with a classpath file: " + storedPathUtf8());
    }
    if (type_ == Files::FileType::Internal)
    {
        throw ZidRuntimeException("Cannot mkdirs with an internal file: " + storedPathUtf8());
    }
    std::error_code error;
    fs::create_directories(file(), error);
}

bool FileHandle::exists() const
{
    switch (type_)
    {
    case Files::FileType::Classpath:
        return resourceOf(path()) != nullptr;
    case Files::FileType::Internal:
        return fileExists(file()) || resourceOf(path()) != nullptr;
    case Files::FileType::External:
    case Files::FileType::Absolute:
    case Files::FileType::Local:
        break;
    }
    // For Local this covers the disk file alone, while read() would also try the resource; false
    // here does not mean that read() fails.
    return fileExists(file());
}

bool FileHandle::deleteDirectory() const
{
    if (type_ == Files::FileType::Classpath)
    {
        throw ZidRuntimeException("Cannot delete a classpath file: " + storedPathUtf8());
    }
    if (type_ == Files::FileType::Internal)
    {
        throw ZidRuntimeException("Cannot delete an internal file: " + storedPathUtf8());
    }
    return removeTree(file());
}

int64_t FileHandle::length() const
{
    if (type_ == Files::FileType::Classpath || (type_ == Files::FileType::Internal && !fileExists(file())))
    {
        // What read() opens for these types; right after opening, the whole size is available.
        const std::unique_ptr<EmbeddedResources::ResourceStream> stream = resourceOf(path());
        if (stream == nullptr)
        {
            throw ZidRuntimeException("File not found: " + describe());
        }
        return stream->available();
    }
    // A Local handle whose file is missing gets 0 here even when read() would deliver the
    // resource; estimateOf turns that 0 into 512.
    return fileLength(file());
}

int64_t FileHandle::lastModified() const
{
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(file(), error);
    if (error)
    {
        return 0;
    }
    // The file clock's epoch depends on the platform, so the time is converted to the system
    // clock, which counts from 1970.
    const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since1970).count();
}

bool FileHandle::equals(const FileHandle& other) const
{
    return type_ == other.type_ && path() == other.path();
}

int32_t FileHandle::hashCode() const
{
    const int32_t typeHash = static_cast<int32_t>(type_);
    // Built from the same two parts as equals, so equal handles hash equally. A type value of 1
    // gives 67 x 38 = 2546 plus the path hash; renumbering the types changes the hashes.
    return wrapAdd(wrapMul(67, wrapAdd(37, typeHash)), textHash(path()));
}

std::u16string FileHandle::toString() const
{
    return path();
}

} // namespace zid
