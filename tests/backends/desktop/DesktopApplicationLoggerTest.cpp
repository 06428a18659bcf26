/*
 * Checks what the desktop logger writes by pointing the process's real stdout and stderr at
 * temporary files while a log call runs. The capture works on file descriptors, so it sees output
 * however it is written, through stdio or directly. Parameterized cases compare exact bytes on one
 * stream and expect the other to be empty. Further tests cover an attached exception and several
 * threads logging at once, where the captured text is split back into lines and matched against
 * regenerated ones.
 */
#include "backends/desktop/DesktopApplicationLogger.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Redirects one of the process's standard file descriptors into a temporary file for the
// capture's lifetime; `finish` restores it and returns the bytes written meanwhile.
class FdCapture
{
public:
    FdCapture(int fd_, std::FILE* stream_) : fd(fd_), stream(stream_)
    {
        // Bytes already buffered must reach the original target first, or they would end up in the
        // capture.
        std::fflush(stream);
        char name[] = "/tmp/zid-logger-XXXXXX";
        file = mkstemp(name);
        // The name goes at once, but the file lives on until its last descriptor is closed, so
        // nothing is left in /tmp.
        unlink(name);
        saved = dup(fd);
        dup2(file, fd);
    }
    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;
    ~FdCapture() { finish(); }

    // Safe to call again: the first call restores the descriptor and sets `saved` to -1, and later
    // calls, including the destructor's, just return the stored text.
    std::string finish()
    {
        if (saved < 0)
        {
            return captured;
        }
        // Flushed while `fd` still points at the file. After the `dup2` below, buffered text would
        // go to the real stream and be missing from the result.
        std::fflush(stream);
        dup2(saved, fd);
        close(saved);
        saved = -1;
        // `fd` was a duplicate of `file` and shared its offset, so the writes left it at the end.
        // Without the rewind the first read would return nothing.
        lseek(file, 0, SEEK_SET);
        char buffer[65536];
        ssize_t n = 0;
        while ((n = read(file, buffer, sizeof buffer)) > 0)
        {
            captured.append(buffer, static_cast<size_t>(n));
        }
        close(file);
        return captured;
    }

private:
    int fd;
    std::FILE* stream;
    int file = -1;
    int saved = -1;
    std::string captured;
};

struct Captured
{
    std::string out;
    std::string err;
};

// Runs `write` with both streams redirected, so a test can also assert that the other stream
// stayed empty. If `write` throws, the destructors of the two captures still restore the
// descriptors.
template <typename F> Captured capture(F&& write)
{
    FdCapture out(STDOUT_FILENO, stdout);
    FdCapture err(STDERR_FILENO, stderr);
    write();
    Captured result;
    result.out = out.finish();
    result.err = err.finish();
    return result;
}

// One tag and message pair with the exact UTF-8 bytes expected, including the final newline.
struct LineCase
{
    const char* name;
    std::u16string tag;
    std::u16string message;
    const char* line;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter by
// name in its messages.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopApplicationLoggerLine : public testing::TestWithParam<LineCase>
{
};

TEST_P(DesktopApplicationLoggerLine, logWritesTheLineOnStandardOutputOnly)
{
    const LineCase& c = GetParam();
    DesktopApplicationLogger logger;
    const Captured written = capture([&] { logger.log(c.tag, c.message); });
    EXPECT_EQ(written.out, c.line);
    EXPECT_EQ(written.err, "");
}

TEST_P(DesktopApplicationLoggerLine, errorWritesTheLineOnStandardErrorOnly)
{
    const LineCase& c = GetParam();
    DesktopApplicationLogger logger;
    const Captured written = capture([&] { logger.error(c.tag, c.message); });
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    DesktopApplicationLogger, DesktopApplicationLoggerLine,
    testing::Values(
        LineCase{"plain", u"Load", u"done", "[Load] done\n"},
        LineCase{"lineBreaksKept", u"Tag", u"first\nsecond\r\nthird", "[Tag] first\nsecond\r\nthird\n"},
        LineCase{"empty", u"", u"", "[] \n"},
        LineCase{"bracketsAndBlanksUnchanged", u" [a] ", u"  x  ", "[ [a] ]   x  \n"},
        LineCase{"utf8", u"Caf\u00e9", u"\u20ac \U0001F600", "[Caf\xC3\xA9] \xE2\x82\xAC \xF0\x9F\x98\x80\n"},
        LineCase{"loneSurrogate", u"T", std::u16string(1, u'\xD800'), "[T] \xEF\xBF\xBD\n"}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(DesktopApplicationLogger, logWithErrorWritesTheStackTraceAfterTheLine)
{
    DesktopApplicationLogger logger;
    // An outer exception holding an inner one as its cause, so the trace has two levels to print.
    const std::exception_ptr error = std::make_exception_ptr(
        ZidRuntimeException("outer failure", std::make_exception_ptr(StateError("inner failure"))));
    std::ostringstream trace;
    printTrace(error, trace);
    // The expected output comes from `printTrace` itself, so these checks first make sure that it
    // names both exceptions; otherwise a trace lacking the cause could still compare equal.
    ASSERT_NE(trace.str().find("outer failure"), std::string::npos);
    ASSERT_NE(trace.str().find("inner failure"), std::string::npos);

    const Captured written = capture([&] { logger.log(u"DesktopApplication", u"Couldn't start", error); });
    EXPECT_EQ(written.out, "[DesktopApplication] Couldn't start\n" + trace.str());
    EXPECT_EQ(written.err, "");
}

TEST(DesktopApplicationLogger, logWithNullErrorWritesOnlyTheLine)
{
    DesktopApplicationLogger logger;
    const Captured written = capture([&] { logger.log(u"T", u"m", std::exception_ptr()); });
    EXPECT_EQ(written.out, "[T] m\n");
    EXPECT_EQ(written.err, "");
}

// Lines longer than a stdio buffer, so that a line split into several writes would show.
std::string threadLine(int thread, int index)
{
    std::string line =
        "[T" + std::to_string(thread) + "] " + std::to_string(thread) + ":" + std::to_string(index) + ":";
    // Length and letter depend on thread and index, so a swapped piece changes the line. Thread 2,
    // index 15 gives "[T2] 2:15:" followed by 6000 + 14 + 2 = 6016 letters 'c'.
    line.append(6000 + static_cast<size_t>(thread * 7 + index % 13), static_cast<char>('a' + thread));
    return line;
}

struct StreamCase
{
    const char* name;
    bool errorStream;
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopApplicationLoggerThreads : public testing::TestWithParam<StreamCase>
{
};

// All threads share one logger. The test needs whole lines and order within each thread, but
// accepts any interleaving between threads.
TEST_P(DesktopApplicationLoggerThreads, linesOfEightThreadsNeverMix)
{
    constexpr int THREADS = 8;
    constexpr int LINES = 200;
    const bool toError = GetParam().errorStream;
    DesktopApplicationLogger logger;
    const Captured written = capture(
        [&]
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < THREADS; ++t)
            {
                threads.emplace_back(
                    [&logger, t, toError]
                    {
                        for (int i = 0; i < LINES; ++i)
                        {
                            const std::string line = threadLine(t, i);
                            const std::u16string tag = u"T" + fromLatin1(std::to_string(t));
                            // Cuts off the "[T2] " prefix, since the logger adds it again from the
                            // tag; the written line should then equal `threadLine` exactly.
                            const std::u16string message = fromLatin1(line.substr(line.find("] ") + 2));
                            if (toError)
                            {
                                logger.error(tag, message);
                            }
                            else
                            {
                                logger.log(tag, message);
                            }
                        }
                    });
            }
            for (std::thread& thread : threads)
            {
                // Joined inside the captured call, so every write is finished before the
                // descriptors are restored.
                thread.join();
            }
        });
    const std::string& text = toError ? written.err : written.out;
    EXPECT_EQ(toError ? written.out : written.err, "");

    // Every line is one thread's line, whole, and each thread's lines come in its own order.
    int next[THREADS] = {};
    size_t start = 0;
    int lines = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unterminated last line";
        const std::string line = text.substr(start, end - start);
        // Guards the read of `line[2]` below. One digit is enough for the thread number because
        // there are 8 threads, 0 to 7.
        ASSERT_GE(line.size(), 3u);
        ASSERT_EQ(line.substr(0, 2), "[T");
        const int thread = line[2] - '0';
        ASSERT_TRUE(thread >= 0 && thread < THREADS) << line.substr(0, 40);
        ASSERT_LT(next[thread], LINES);
        // `next[thread]` is the index this thread should have reached, so a lost, repeated,
        // reordered or torn line fails here.
        ASSERT_EQ(line, threadLine(thread, next[thread])) << "line " << lines << " is mixed or out of order";
        ++next[thread];
        ++lines;
        start = end + 1;
    }
    for (int t = 0; t < THREADS; ++t)
    {
        // Catches lines missing at the end of a thread's output, which the loop above can't
        // notice.
        EXPECT_EQ(next[t], LINES) << "thread " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(DesktopApplicationLogger, DesktopApplicationLoggerThreads,
                         testing::Values(StreamCase{"log", false}, StreamCase{"error", true}),
                         [](const testing::TestParamInfo<StreamCase>& param)
                         { return std::string(param.param.name); });

} // namespace
} // namespace zid
