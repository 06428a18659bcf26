/*
 * Parses UTF-16 text in a relaxed JSON dialect (bare names and values, comments, line breaks as
 * separators) into a JsonValue tree, in one forward pass. run() looks at the character at p and,
 * by state, skips it, changes state, or hands over to a token or comment method that moves p
 * itself. Opening a container stores the state to resume in returnStates, and close() takes it
 * back. Syntax errors and failed deliveries are recorded in shared fields and become one exception
 * after the loop, while other exceptions reset the reader and pass through.
 */
#pragma once

// The reader's scanning step as it was before the object and array states shared one: each
// state family with its own blank, comment and separator handling. It builds the tree through the
// same steps as JsonReader, so a difference in trees or messages comes from the scanning alone.
// Kept as the reference the current scanner is compared with (JsonReaderScanTest) and measured
// against (JsonBench).

#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/SerializationException.hpp"
#include "utils/StringBuilder.hpp"

#include <cstddef>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

namespace zid::testing
{

// Scanner position, state, element stack and failure fields are inherited from JsonReader, so an
// instance handles one parse at a time. run() resets them on entry and again when it returns a
// tree or throws one of its own parse errors.
class JsonReaderReference : public zid::JsonReader
{
public:
    std::unique_ptr<zid::JsonValue> parseText(std::u16string_view json)
    {
        return run(json.data(), 0, json.size());
    }

private:
    using JsonValue = zid::JsonValue;
    using StringBuilder = zid::StringBuilder;
    using SerializationException = zid::SerializationException;

    // Blanks allowed between tokens. Form feed is not among them: where a value or name may start
    // it begins an unquoted token, and where punctuation is expected it stops the parse.
    static bool isBlank(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

    // Blanks cut from the end of an unquoted token. Form feed counts here but not in isBlank(), so
    // in "[1\f]" the token is trimmed to "1" and the parse then stops at the form feed.
    static bool isTrimBlank(char16_t c) noexcept
    {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
    }

    // Records a failure without throwing; the loop in run() ends because stopped is set, and p
    // need not move. The cause is overwritten on each call, so a plain syntax error carries none.
    void stopAt(size_t position, std::exception_ptr cause = nullptr)
    {
        stopped = true;
        stopPosition = position;
        stopCause = std::move(cause);
    }

    // Skips a comment and leaves state alone, so a comment may stand wherever the calling state
    // tests for a slash. A slash followed by anything but a slash or star stops the parse at that
    // following character.
    void comment()
    {
        // data[p] is "/".
        if (p + 1 == end)
        {
            p = end; // a lone "/" ending the input is ignored
            return;
        }
        const char16_t kind = data[p + 1];
        if (kind == u'/')
        {
            size_t q = p + 2;
            while (q < end && data[q] != u'\n')
            {
                ++q;
            }
            // The line feed is left unread so the current state still sees it. In "[1 // x\n2]" it
            // moves the array to arrayAfterBreak, which lets 2 start a new element. A line feed
            // inside a block comment is skipped with the comment and separates nothing.
            p = q;
            return;
        }
        if (kind == u'*')
        {
            for (size_t q = p + 2; q + 1 < end; ++q)
            {
                if (data[q] == u'*' && data[q + 1] == u'/')
                {
                    p = q + 2;
                    return;
                }
            }
            // Only noted here: if a container is still open, run() reports the unmatched container
            // instead.
            unclosedComment = true;
            p = end;
            return;
        }
        stopAt(p + 1);
    }

    // Scans to the closing quote and delivers the text between the quotes, backslashes included,
    // with a flag telling whether there were any. What follows the quote is not checked here; the
    // state in after does that on the next turn of the loop.
    void quotedToken(State after, bool isName)
    {
        // data[p] is the opening double quote.
        const size_t start = p + 1;
        bool escaped = false;
        size_t q = start;
        while (q < end)
        {
            const char16_t c = data[q];
            if (c == u'\\')
            {
                escaped = true;
                if (q + 1 == end)
                {
                    // A backslash ending the input inside a top-level string fails the parse; inside
                    // a container the open container is reported instead.
                    endFailed = endFailed || elements.size == 0;
                    p = end;
                    return;
                }
                // Steps over the escaped character unseen, so an escaped quote does not end the
                // token. The check above guarantees that q + 2 does not pass end.
                q += 2;
                continue;
            }
            if (c == u'"')
            {
                break;
            }
            ++q;
        }
        if (q >= end)
        {
            p = end; // unclosed: nothing at the top, an unmatched container otherwise
            return;
        }
        try
        {
            const std::u16string_view raw(data + start, q - start);
            if (isName)
            {
                deliverName(raw, escaped);
            }
            else
            {
                deliverValue(raw, escaped, false);
            }
        }
        catch (...)
        {
            // A failed delivery is reported at the closing quote, with the exception kept as the
            // cause.
            stopAt(q, std::current_exception());
            return;
        }
        p = q + 1;
        state = after;
    }

    // Scans a bare name or value, trims trailing blanks, checks the character after it and then
    // delivers it. The terminators differ: a name runs on to a colon, line break or comment, so
    // "{a,b:1}" has the name "a,b", while a value may contain colons, so "{a:b:c}" gives "b:c".
    void unquotedToken(State after, bool isName)
    {
        const size_t start = p;
        bool escaped = false;
        size_t q = start;
        while (q < end)
        {
            const char16_t c = data[q];
            if (isName ? (c == u':' || c == u'\r' || c == u'\n')
                       : (c == u'}' || c == u']' || c == u',' || c == u'\r' || c == u'\n'))
            {
                break;
            }
            // A slash ends the token only when it opens a comment; "a/b" stays one token.
            if (c == u'/' && q + 1 < end && (data[q + 1] == u'/' || data[q + 1] == u'*'))
            {
                break;
            }
            escaped = escaped || c == u'\\';
            ++q;
        }
        size_t last = q;
        while (last > start && isTrimBlank(data[last - 1]))
        {
            --last;
        }
        // Reached when a value is missing, as in "{a: }", where the error is placed at the blank
        // after the colon rather than at the brace. Without a blank, "{a:}" passes this test and
        // an empty value is delivered.
        if (last == start && start > begin && isTrimBlank(data[start - 1]))
        {
            // An empty token after blanks: the parse fails at the first blank of that run.
            size_t run = start - 1;
            while (run > begin && isTrimBlank(data[run - 1]))
            {
                --run;
            }
            stopAt(run);
            return;
        }
        // Scanning resumes right after the trimmed text, not at q, so the cut blanks are read
        // again by the next state.
        const size_t resume = last;
        const std::u16string_view raw(data + start, last - start);
        // No following character exists to check. Inside a container the token is dropped, since
        // run() will report the open container anyway. A top-level value that fails here sets
        // endFailed, giving the message with the whole input; the same value followed by a blank
        // fails through stopAt() with a line number.
        if (resume == end)
        {
            // Only a top-level value token is delivered at the end of the input.
            if (!isName && elements.size == 0)
            {
                try
                {
                    deliverValue(raw, escaped, true);
                }
                catch (...)
                {
                    endFailed = true;
                    endCause = std::current_exception();
                }
            }
            p = end;
            state = after;
            return;
        }
        const char16_t next = data[resume];
        bool accepted = false;
        // The value scan stops at either closing bracket whatever the container, so the mismatch
        // is caught here: in "[1}" the token "1" is followed by a brace, which arrayAfterElement
        // does not accept. Checking before delivery means such a token never reaches the tree.
        switch (after)
        {
        case State::docEnd:
            accepted = isBlank(next) || next == u'/';
            break;
        case State::objectBeforeColon:
            accepted = isBlank(next) || next == u'/' || next == u':';
            break;
        case State::objectAfterValue:
            accepted = isBlank(next) || next == u'/' || next == u',' || next == u'}';
            break;
        case State::arrayAfterElement:
            accepted = isBlank(next) || next == u'/' || next == u',' || next == u']';
            break;
        default:
            break;
        }
        if (!accepted)
        {
            stopAt(resume);
            return;
        }
        try
        {
            if (isName)
            {
                deliverName(raw, escaped);
            }
            else
            {
                deliverValue(raw, escaped, true);
            }
        }
        catch (...)
        {
            stopAt(resume, std::current_exception());
            return;
        }
        p = resume;
        state = after;
    }

    // Begins any value at p. For a container, after is pushed to be restored by close(); for a
    // token it is passed on and becomes the state once the token is accepted.
    void startValue(State after)
    {
        switch (data[p])
        {
        case u'{':
            startObject();
            returnStates.push_back(after);
            state = State::objectStart;
            ++p;
            return;
        case u'[':
            startArray();
            returnStates.push_back(after);
            state = State::arrayStart;
            ++p;
            return;
        case u'"':
            quotedToken(after, false);
            return;
        default:
            unquotedToken(after, false);
            return;
        }
    }

    // Each startObject() or startArray() in startValue() is paired with one push to returnStates,
    // so the element stack and the state stack shrink together here. Closing the outermost
    // container restores docEnd.
    void close()
    {
        pop();
        state = returnStates.back();
        returnStates.pop_back();
        ++p;
    }

    // Parses chars from first up to but not including last; positions are indexes into chars, and
    // line numbers count from first.
    std::unique_ptr<JsonValue> run(const char16_t* chars, size_t first, size_t last)
    {
        reset();
        data = chars;
        begin = first;
        end = last;
        p = first;
        state = State::docStart;
        stopped = false;
        endFailed = false;
        unclosedComment = false;

        try
        {
            while (p < end && !stopped)
            {
                const char16_t c = data[p];
                switch (state)
                {
                case State::docStart:
                    if (isBlank(c))
                    {
                        ++p;
                    }
                    else if (c == u'/')
                    {
                        comment();
                    }
                    else if (c == u',' || c == u':' || c == u']')
                    {
                        // A closing brace is not listed, but it fails too: startValue() scans an
                        // empty token whose next character docEnd refuses.
                        stopAt(p);
                    }
                    else
                    {
                        startValue(State::docEnd);
                    }
                    break;
                case State::docEnd:
                    if (isBlank(c))
                    {
                        ++p;
                    }
                    else if (c == u'/')
                    {
                        comment();
                    }
                    else
                    {
                        stopAt(p);
                    }
                    break;
                // These four states differ only in which comma or closing brace they allow. One
                // comma may follow the opening brace, and a trailing comma is accepted, so "{,}"
                // and "{a:1,}" both close.
                case State::objectStart:
                case State::objectAfterComma:
                case State::objectAfterBreak:
                case State::objectAfterBreakComma:
                    if (isBlank(c))
                    {
                        ++p;
                    }
                    else if (c == u'/')
                    {
                        comment();
                    }
                    else if (c == u',')
                    {
                        if (state == State::objectStart)
                        {
                            state = State::objectAfterComma;
                            ++p;
                        }
                        else if (state == State::objectAfterBreak)
                        {
                            // After a line break one comma is still allowed, so "{a:1\n,b:2}"
                            // parses. That comma must be followed by a member: "{a:1\n,}" stops at
                            // the brace.
                            state = State::objectAfterBreakComma;
                            ++p;
                        }
                        else
                        {
                            stopAt(p);
                        }
                    }
                    else if (c == u':')
                    {
                        stopAt(p);
                    }
                    else if (c == u'}')
                    {
                        if (state == State::objectAfterBreakComma)
                        {
                            stopAt(p);
                        }
                        else
                        {
                            close();
                        }
                    }
                    else if (c == u'"')
                    {
                        quotedToken(State::objectBeforeColon, true);
                    }
                    else
                    {
                        unquotedToken(State::objectBeforeColon, true);
                    }
                    break;
                case State::objectBeforeColon:
                    if (isBlank(c))
                    {
                        ++p;
                    }
                    else if (c == u'/')
                    {
                        comment();
                    }
                    else if (c == u':')
                    {
                        state = State::objectBeforeValue;
                        ++p;
                    }
                    else
                    {
                        stopAt(p);
                    }
                    break;
                case State::objectBeforeValue:
                    if (isBlank(c))
                    {
                        ++p;
                    }
                    else if (c == u'/')
                    {
                        comment();
                    }
                    else if (c == u',' || c == u':' || c == u']')
                    {
                        stopAt(p);
                    }
                    else
                    {
                        startValue(State::objectAfterValue);
                    }
                    break;
                // Only here do line breaks act as separators, so they are tested apart from spaces
                // and tabs. Without a comma or break, a second value on the same line, as in
                // "[\"a\" \"b\"]", stops the parse.
                case State::objectAfterValue:
                case State::arrayAfterElement:
                {
                    const bool inObject = state == State::objectAfterValue;
                    if (c == u' ' || c == u'\t')
                    {
                        ++p;
                    }
                    else if (c == u'\r' || c == u'\n')
                    {
                        state = inObject ? State::objectAfterBreak : State::arrayAfterBreak;
                        ++p;
                    }
                    else if (c == u'/')
                    {
                        comment();
                    }
                    else if (c == u',')
                    {
                        state = inObject ? State::objectAfterComma : State::arrayAfterComma;
                        ++p;
                    }
                    else if (c == (inObject ? u'}' : u']'))
                    {
                        close();
                    }
                    else
                    {
                        stopAt(p);
                    }
                    break;
                }
                // Same comma and break rules as for objects, but anything else starts a value
                // rather than a name. A stray closing brace therefore ends up in unquotedToken(),
                // which refuses it.
                case State::arrayStart:
                case State::arrayAfterComma:
                case State::arrayAfterBreak:
                case State::arrayAfterBreakComma:
                    if (isBlank(c))
                    {
                        ++p;
                    }
                    else if (c == u'/')
                    {
                        comment();
                    }
                    else if (c == u',')
                    {
                        if (state == State::arrayStart)
                        {
                            state = State::arrayAfterComma;
                            ++p;
                        }
                        else if (state == State::arrayAfterBreak)
                        {
                            state = State::arrayAfterBreakComma;
                            ++p;
                        }
                        else
                        {
                            stopAt(p);
                        }
                    }
                    else if (c == u':')
                    {
                        stopAt(p);
                    }
                    else if (c == u']')
                    {
                        if (state == State::arrayAfterBreakComma)
                        {
                            stopAt(p);
                        }
                        else
                        {
                            close();
                        }
                    }
                    else
                    {
                        startValue(State::arrayAfterElement);
                    }
                    break;
                }
            }
        }
        catch (...)
        {
            // Takes exceptions that the token methods did not turn into a stop, such as a failed
            // push to returnStates, and drops the partial tree state before passing them on.
            reset();
            throw;
        }

        if (stopped)
        {
            size_t line = 1;
            for (size_t i = begin; i < stopPosition; ++i)
            {
                // Only line feeds count, so "\r\n" is one line and a lone carriage return none.
                line += data[i] == u'\n' ? 1 : 0;
            }
            // Shows up to 32 characters before the stop and 64 from it on, clamped to the input.
            // For "[[1], [2,,3]]" the stop is at index 9, so all 9 characters before it and the
            // last 4 appear around the marker.
            const size_t before = stopPosition - begin < 32 ? begin : stopPosition - 32;
            const size_t afterCount = end - stopPosition < 64 ? end - stopPosition : 64;
            StringBuilder message(128);
            message.append(u"Error parsing JSON on line ")
                .append(static_cast<int64_t>(line))
                .append(u" near: ")
                .append(std::u16string_view(data + before, stopPosition - before))
                .append(u"*ERROR*")
                .append(std::u16string_view(data + stopPosition, afterCount));
            // The message and cause are taken before reset(), since both come from fields of the
            // reader.
            std::exception_ptr cause = stopCause;
            reset();
            throw SerializationException(message.view(), cause);
        }
        if (elements.size > 0)
        {
            // Read before reset(), because the innermost open container decides the wording.
            const bool object = elements.peek()->isObject();
            reset();
            throw SerializationException(object ? "Error parsing JSON, unmatched brace."
                                                : "Error parsing JSON, unmatched bracket.");
        }
        if (endFailed || unclosedComment)
        {
            std::u16string message = u"Error parsing JSON: ";
            message.append(data + begin, end - begin);
            std::exception_ptr cause = endCause;
            reset();
            throw SerializationException(message, cause);
        }
        // The tree is moved out before reset(), so the caller owns it and the reader keeps nothing
        // of it. Input with no value, such as only blanks or comments, delivers nothing into
        // owner.
        std::unique_ptr<JsonValue> result = std::move(owner);
        reset();
        return result;
    }
};

} // namespace zid::testing
