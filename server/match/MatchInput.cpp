/*
 * Cuts the "presses" list out of a JSON object's text and returns the parsed presses together with
 * the remaining text. splitPresses() walks the top-level members with a Scanner, which moves
 * forward over the text without copying it, and hands the list to pressList(). A bad list gives
 * nullopt; any other text it cannot follow comes back whole in `rest`, with `present` false, for
 * another reader to judge.
 */
#include "match/MatchInput.hpp"

#include <limits>

namespace skyloftball::server
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Scanner
{
public:
    explicit Scanner(std::string_view text) : t_(text) {}

    void blanks()
    {
        while (i_ < t_.size() && isBlank(t_[i_]))
        {
            ++i_;
        }
    }
    bool take(char c)
    {
        blanks();
        if (i_ < t_.size() && t_[i_] == c)
        {
            ++i_;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        blanks();
        return i_ < t_.size() && t_[i_] == c;
    }
    // A quoted text with its escapes; gives its raw bytes between the quotes.
    bool string(std::string_view& raw)
    {
        if (!take('"'))
        {
            return false;
        }
        const size_t start = i_;
        // A backslash skips the byte after it, so an escaped quote does not end the string.
        // Skipping may step one past the end, which the >= test below catches.
        while (i_ < t_.size() && t_[i_] != '"')
        {
            if (t_[i_] == '\\')
            {
                ++i_;
            }
            ++i_;
        }
        if (i_ >= t_.size())
        {
            return false;
        }
        raw = t_.substr(start, i_ - start);
        ++i_;
        return true;
    }
    // A scalar that is not a string: the bytes up to the next comma, brace or bracket.
    bool bare()
    {
        blanks();
        const size_t start = i_;
        while (i_ < t_.size() && t_[i_] != ',' && t_[i_] != '}' && t_[i_] != '[' && t_[i_] != ']' &&
               t_[i_] != '{' && !isBlank(t_[i_]))
        {
            ++i_;
        }
        return i_ > start;
    }
    // Accepts 1 to 2147483647, without sign or leading zero: "0", "007" and "2147483648" all fail.
    // Stopping at 11 digits keeps `v` far below the int64_t limit, so the sum cannot overflow
    // before the range test.
    bool number(int64_t& out)
    {
        blanks();
        const size_t start = i_;
        int64_t v = 0;
        while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9' && i_ - start < 11)
        {
            v = v * 10 + (t_[i_] - '0');
            ++i_;
        }
        if (i_ == start || (t_[start] == '0') || v > std::numeric_limits<int32_t>::max())
        {
            return false;
        }
        if (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9')
        {
            return false;
        }
        out = v;
        return true;
    }
    size_t at() const { return i_; }

private:
    std::string_view t_;
    size_t i_ = 0;
};

// [[n, "L"], ...]
bool pressList(Scanner& s, std::vector<Press>& out)
{
    if (!s.take('['))
    {
        return false;
    }
    if (s.take(']'))
    {
        return true;
    }
    do
    {
        Press p;
        std::string_view letter;
        // The size test comes first, so an overlong list fails before its extra entry is read. The
        // letter is compared as raw bytes, so one written as an escape is longer than one byte and
        // refused. After a trailing comma, take('[') fails.
        if (out.size() >= MAX_PRESSES || !s.take('[') || !s.number(p.number) || !s.take(',') ||
            !s.string(letter) || !s.take(']') || letter.size() != 1 ||
            PRESS_LETTERS.find(letter[0]) == std::string_view::npos)
        {
            return false;
        }
        p.letter = letter[0];
        out.push_back(p);
    } while (s.take(','));
    return s.take(']');
}

} // namespace

std::optional<SplitPresses> splitPresses(std::string_view text)
{
    SplitPresses split;
    split.rest.assign(text);
    Scanner s(text);
    if (!s.take('{'))
    {
        return split;
    }
    // Where the member before the current one ended (its comma follows).
    size_t previousEnd = std::string_view::npos;
    size_t memberStart = 0;
    if (s.peek('}'))
    {
        return split;
    }
    for (;;)
    {
        s.blanks();
        // Taken after the blanks, so it points at the key's opening quote, where the cut begins.
        memberStart = s.at();
        std::string_view key;
        if (!s.string(key) || !s.take(':'))
        {
            return split;
        }
        if (key == "presses")
        {
            if (split.present)
            {
                return std::nullopt; // a second one
            }
            if (!s.peek('['))
            {
                return split; // not a list: the flat reader names the fault
            }
            if (!pressList(s, split.presses))
            {
                return std::nullopt;
            }
            split.present = true;
            const size_t valueEnd = s.at();
            std::string rest;
            // With a member after it, the cut runs from the key to the next member, comma
            // included: {"a":1,"presses":[],"b":2} becomes {"a":1,"b":2}.
            if (s.take(','))
            {
                s.blanks();
                rest.append(text.substr(0, memberStart));
                rest.append(text.substr(s.at()));
            }
            else if (previousEnd != std::string_view::npos)
            {
                // The last member: its comma goes with it.
                rest.append(text.substr(0, previousEnd));
                rest.append(text.substr(valueEnd));
            }
            else
            {
                rest.append(text.substr(0, memberStart));
                rest.append(text.substr(valueEnd));
            }
            split.rest = std::move(rest);
            return split;
        }
        std::string_view ignored;
        if (s.peek('"') ? !s.string(ignored) : !s.bare())
        {
            return split;
        }
        previousEnd = s.at();
        if (!s.take(','))
        {
            return split;
        }
    }
}

} // namespace skyloftball::server
