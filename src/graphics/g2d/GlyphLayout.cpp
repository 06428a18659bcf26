/*
 * Turns a text into positioned runs of glyphs, with colour tags, wrapping, truncation and
 * alignment. setText cuts the text at newlines and tags, lets the font data fill a pooled run for
 * each piece and joins the pieces of a line. A finished line then takes the fit test, which may
 * call wrapRun or truncateRun. Widths follow, and alignment comes last because it needs them.
 * Colours are stored apart from the runs, as pairs of glyph index and packed colour, so code that
 * drops glyphs must also correct glyphCount and those pairs.
 */
#include "graphics/g2d/GlyphLayout.hpp"

#include "graphics/Color.hpp"
#include "graphics/Colors.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Pools.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zid
{
namespace
{

// Tolerance of the fit test: a glyph that overflows by less still fits.
constexpr float EPSILON = 0.0001f;

// Packed colours pushed by markup while one setText runs.
IntArray& colorStack()
{
    // One stack serves all layouts, so two setText calls with markup must not overlap. Its bottom
    // entry is the colour passed to setText.
    static IntArray* stack = new IntArray(4);
    return *stack;
}

void appendFloat(StringBuilder& out, float value)
{
    out.append(value);
}

} // namespace

// Joins a piece that was built with this run's last glyph as its predecessor. The final advance
// here is only that glyph's width; the first advance of `run` holds the real distance and replaces
// it. Three advances for two glyphs plus two for one give four for three.
void GlyphLayoutRun::appendRun(const GlyphLayoutRun& run)
{
    glyphs.addAll(run.glyphs);
    if (xAdvances.notEmpty())
    {
        xAdvances.size--;
    }
    xAdvances.addAll(run.xAdvances);
}

// x, y and width keep their old values for the next user; setText sets the position of a run it
// obtains and calculateWidths the width.
void GlyphLayoutRun::reset()
{
    glyphs.clear();
    xAdvances.clear();
}

std::u16string GlyphLayoutRun::toString() const
{
    StringBuilder buffer(glyphs.size + 32);
    for (int32_t i = 0; i < glyphs.size; ++i)
    {
        buffer.append(static_cast<char16_t>(glyphs.items[i]->id));
    }
    buffer.append(u", ");
    appendFloat(buffer, x);
    buffer.append(u", ");
    appendFloat(buffer, y);
    buffer.append(u", ");
    appendFloat(buffer, width);
    return buffer.toString();
}

Pool<GlyphLayoutRun>& GlyphLayout::glyphRunPool()
{
    static Pool<GlyphLayoutRun>& pool = Pools::get<GlyphLayoutRun>(100);
    return pool;
}

GlyphLayout::~GlyphLayout()
{
    reset();
}

// The runs return to the shared pool, so pointers to them must not be kept across a reset or a new
// setText. The glyphs belong to the font data and are not freed here.
void GlyphLayout::reset()
{
    Pool<GlyphRun>& pool = glyphRunPool();
    pool.freeAll(runs);
    runs.clear();
    colors.clear();
    glyphCount = 0;
    width = 0.0f;
    height = 0.0f;
}

void GlyphLayout::setText(BitmapFont& font, std::u16string_view text)
{
    setText(font.getData(), text, 0, static_cast<int32_t>(text.size()), font.getColor(), 0.0f, Align::left,
            false, nullptr);
}

void GlyphLayout::setText(BitmapFont& font, std::u16string_view text, const Color& color, float targetWidth,
                          int32_t halign, bool wrap)
{
    setText(font.getData(), text, 0, static_cast<int32_t>(text.size()), color, targetWidth, halign, wrap,
            nullptr);
}

void GlyphLayout::setText(BitmapFont& font, std::u16string_view text, int32_t start, int32_t end,
                          const Color& color, float targetWidth, int32_t halign, bool wrap,
                          const std::u16string* truncate)
{
    setText(font.getData(), text, start, end, color, targetWidth, halign, wrap, truncate);
}

void GlyphLayout::setText(const BitmapFont::BitmapFontData& fontData, std::u16string_view text, int32_t start,
                          int32_t end, const Color& color, float targetWidth, int32_t halign, bool wrap,
                          const std::u16string* truncate)
{
    // Comes before the range check, so a refused call leaves the layout empty.
    reset();
    const auto length = static_cast<int64_t>(text.size());
    if (start < 0 || end < start || end > length)
    {
        throw IndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                         std::to_string(length));
    }
    // Kept as a plain pointer and read by the width helpers, so the font data must live on while
    // the layout is being built.
    data = &fontData;
    if (start == end)
    {
        // An empty text has no runs but still has the height of one line.
        height = fontData.capHeight;
        return;
    }
    if (wrap)
    {
        // Gives wrapping a width of at least three spaces, however small the requested one is.
        targetWidth = std::max(targetWidth, fontData.spaceXadvance * 3.0f);
    }
    const bool wrapOrTruncate = wrap || truncate != nullptr;
    int32_t currentColor = color.toIntBits();
    int32_t nextColor = currentColor;
    // The list starts with a pair for glyph 0, so code below may look at the last pair without
    // testing for an empty list.
    colors.add(0, currentColor);
    markup = fontData.markupEnabled;
    IntArray& stack = colorStack();
    if (markup)
    {
        stack.add(currentColor);
    }

    Pool<GlyphRun>& pool = glyphRunPool();
    bool isLastRun = false;
    float y = 0.0f;
    const float down = fontData.down;
    GlyphRun* lineRun = nullptr;
    BitmapFont::Glyph* lastGlyph = nullptr;
    int32_t runStart = start;
    bool truncated = false;
    while (!truncated)
    {
        int32_t runEnd = -1;
        bool newline = false;
        if (start == end)
        {
            // Nothing is left after a newline or a tag that ended the text, so no further run is
            // made.
            if (runStart == end)
            {
                break;
            }
            runEnd = end;
            isLastRun = true;
        }
        else
        {
            const char16_t ch = text[static_cast<size_t>(start++)];
            if (ch == u'\n')
            {
                runEnd = start - 1;
                newline = true;
            }
            else if (ch == u'[' && markup)
            {
                const int32_t tagLength = parseColorMarkup(text, start, end);
                if (tagLength >= 0)
                {
                    // The run ends before the "[" and scanning resumes after the "]". In "a[RED]b"
                    // start is 2 and the tag length 3, so the run ends at 1 and start becomes 6,
                    // the "b".
                    runEnd = start - 1;
                    start += tagLength + 1;
                    if (start == end)
                    {
                        isLastRun = true;
                    }
                    else
                    {
                        nextColor = stack.peek();
                    }
                }
                else if (tagLength == -2)
                {
                    // Steps over the second bracket of "[[", so that it does not open a tag;
                    // getGlyphs turns the pair into one glyph.
                    start++;
                }
            }
        }
        if (runEnd == -1)
        {
            continue;
        }

        GlyphRun* run = pool.obtain();
        run->x = 0.0f;
        run->y = y;
        fontData.getGlyphs(*run, text, runStart, runEnd, lastGlyph);
        glyphCount += run->glyphs.size;

        if (nextColor != currentColor)
        {
            // glyphCount already includes this run, so the new colour begins with the glyph after
            // it. With no glyph since the last change, as in "[RED][BLUE]x", the pair is
            // overwritten and indices stay distinct.
            if (colors.items[colors.size - 2] == glyphCount)
            {
                colors.items[colors.size - 1] = nextColor;
            }
            else
            {
                colors.add(glyphCount, nextColor);
            }
            currentColor = nextColor;
        }

        bool lineGoesOn = true;
        if (run->glyphs.size == 0)
        {
            // A run without glyphs may still hold one advance, so it is discarded whole. The line
            // may nevertheless be complete now and need its fit test.
            pool.free(run);
            lineGoesOn = lineRun != nullptr;
        }
        else if (lineRun == nullptr)
        {
            lineRun = run;
            runs.add(lineRun);
        }
        else
        {
            lineRun->appendRun(*run);
            pool.free(run);
        }

        if (lineGoesOn)
        {
            if (newline || isLastRun)
            {
                // At the end of a line the last glyph counts with its visible width. Otherwise it
                // is handed to the next getGlyphs call, so that advance and kerning also work
                // across a colour tag.
                setLastGlyphXAdvance(*lineRun);
                lastGlyph = nullptr;
            }
            else
            {
                lastGlyph = lineRun->glyphs.peek();
            }

            if (wrapOrTruncate && (newline || isLastRun))
            {
                // The fit test over the whole line; the first glyph always fits.
                float runWidth = lineRun->xAdvances.items[0] + lineRun->xAdvances.items[1];
                for (int32_t i = 2; i < lineRun->xAdvances.size; ++i)
                {
                    const BitmapFont::Glyph& glyph = *lineRun->glyphs.items[i - 1];
                    const float glyphWidth = getGlyphWidth(glyph);
                    // Tests the visible width of the glyph but adds its advance once it fits. With
                    // target 25, advances of 10 and widths of 9, the second glyph needs 19 and
                    // fits, while the third needs 29 and does not.
                    if (runWidth + glyphWidth - EPSILON <= targetWidth)
                    {
                        runWidth += lineRun->xAdvances.items[i];
                        continue;
                    }
                    // Truncation takes precedence over wrapping and ends the layout: the rest of
                    // the text, later lines included, is not laid out.
                    if (truncate != nullptr)
                    {
                        truncateRun(*lineRun, targetWidth, *truncate);
                        truncated = true;
                        break;
                    }
                    int32_t wrapIndex = fontData.getWrapIndex(lineRun->glyphs, i);
                    if (wrapIndex == 0)
                    {
                        // No break was found, so the line is cut right before the glyph that does
                        // not fit. i is at least 2 here, so one glyph or more stays in front and
                        // the loop makes progress.
                        wrapIndex = i - 1;
                    }
                    lineRun = wrapRun(lineRun, wrapIndex);
                    if (lineRun == nullptr)
                    {
                        break;
                    }
                    runs.add(lineRun);
                    y += down;
                    lineRun->x = 0.0f;
                    lineRun->y = y;
                    runWidth = lineRun->xAdvances.items[0] + lineRun->xAdvances.items[1];
                    // The loop's increment makes this 2, which starts the test afresh on the new
                    // line.
                    i = 1;
                }
                if (truncated)
                {
                    break;
                }
            }
        }

        if (newline)
        {
            lineRun = nullptr;
            lastGlyph = nullptr;
            if (runEnd == runStart)
            {
                y += down * fontData.blankLineScale;
            }
            else
            {
                y += down;
            }
        }
        runStart = start;
    }

    // `down` is positive for flipped fonts, hence the absolute value. With capHeight 20 and down
    // -32, three lines reach y -64 and a height of 84.
    height = fontData.capHeight + std::abs(y);
    calculateWidths();
    alignRuns(targetWidth, halign);
    if (markup)
    {
        stack.clear();
    }
}

// Shortens an overflowing line so that the truncation text fits behind it. glyphCount and the
// colour pairs follow the glyphs that are dropped.
void GlyphLayout::truncateRun(GlyphRun& run, float targetWidth, std::u16string_view truncate)
{
    const int32_t glyphsBefore = run.glyphs.size;
    Pool<GlyphRun>& pool = glyphRunPool();
    GlyphRun* truncateRun = pool.obtain();
    data->getGlyphs(*truncateRun, truncate, 0, static_cast<int32_t>(truncate.size()), nullptr);
    float truncateWidth = 0.0f;
    if (truncateRun->xAdvances.size > 0)
    {
        setLastGlyphXAdvance(*truncateRun);
        // Starts at 1 because the first advance is a line-start offset, which does not apply once
        // the text follows other glyphs.
        for (int32_t i = 1; i < truncateRun->xAdvances.size; ++i)
        {
            truncateWidth += truncateRun->xAdvances.items[i];
        }
    }
    const float limit = targetWidth - truncateWidth;

    int32_t count = 0;
    float w = run.x;
    // Counts the leading advances that fit. A limit of 38 with advances 0, 10, 10, 10, 10 gives 4,
    // the offset and three glyphs, hence count - 1 below.
    while (count < run.xAdvances.size)
    {
        w += run.xAdvances.items[count];
        if (w > limit)
        {
            break;
        }
        count++;
    }

    if (count > 1)
    {
        run.glyphs.truncate(count - 1);
        run.xAdvances.truncate(count);
        setLastGlyphXAdvance(run);
        if (truncateRun->xAdvances.size > 0)
        {
            run.xAdvances.addAll(truncateRun->xAdvances, 1, truncateRun->xAdvances.size - 1);
        }
    }
    else
    {
        // Not even one glyph fits beside the truncation text, so it replaces the line and keeps
        // its own first offset.
        run.glyphs.clear();
        run.xAdvances.clear();
        run.xAdvances.addAll(truncateRun->xAdvances);
    }

    const int32_t droppedGlyphCount = glyphsBefore - run.glyphs.size;
    if (droppedGlyphCount > 0)
    {
        glyphCount -= droppedGlyphCount;
        if (markup)
        {
            // Removes pairs that begin at or behind the cut, so the truncation text takes the
            // colour in force before it. The first pair stays as the base.
            while (colors.size > 2 && colors.items[colors.size - 2] >= glyphCount)
            {
                colors.size -= 2;
            }
        }
    }

    run.glyphs.addAll(truncateRun->glyphs);
    glyphCount += static_cast<int32_t>(truncate.size());
    pool.free(truncateRun);
}

// Splits a line at wrapIndex, which must be at least 1, and drops the whitespace on both sides of
// the break. Returns the remainder as a new run for the caller to add and position, or null when
// only whitespace followed. `first` must be the last entry of runs.
GlyphLayout::GlyphRun* GlyphLayout::wrapRun(GlyphRun* first, int32_t wrapIndex)
{
    const int32_t n = first->glyphs.size;
    BitmapFont::Glyph** glyphs = first->glyphs.items;

    int32_t firstEnd = wrapIndex;
    while (firstEnd > 0 &&
           BitmapFont::BitmapFontData::isWhitespace(static_cast<char16_t>(glyphs[firstEnd - 1]->id)))
    {
        firstEnd--;
    }
    int32_t secondStart = wrapIndex;
    while (secondStart < n &&
           BitmapFont::BitmapFontData::isWhitespace(static_cast<char16_t>(glyphs[secondStart]->id)))
    {
        secondStart++;
    }
    const int32_t droppedGlyphCount = secondStart - firstEnd;

    Pool<GlyphRun>& pool = glyphRunPool();
    GlyphRun* second = nullptr;
    if (secondStart < n)
    {
        // The second run takes over the line's lists; only the part before the break is copied.
        second = pool.obtain();
        // Both parts must keep one advance more than glyphs. For "ab cd" broken at 3, `first` gets
        // 2 glyphs and 3 advances; the remainder has 2 glyphs and 3 advances, the first of which
        // is replaced by a line-start offset.
        second->glyphs.addAll(first->glyphs, 0, firstEnd);
        second->xAdvances.addAll(first->xAdvances, 0, firstEnd + 1);
        std::swap(first->glyphs, second->glyphs);
        std::swap(first->xAdvances, second->xAdvances);
        second->glyphs.removeRange(0, secondStart - 1);
        second->xAdvances.removeRange(0, secondStart - 1);
        second->xAdvances.items[0] = getLineOffset(second->glyphs);

        glyphCount -= droppedGlyphCount;
        if (markup && droppedGlyphCount > 0)
        {
            // Renumber the colour pairs so that every remaining glyph keeps its colour; pairs that
            // pointed into the dropped whitespace land on the second run's first glyph, and of
            // pairs sharing an index only the last stays.
            const int32_t threshold = glyphCount - second->glyphs.size;
            int32_t write = 2;
            for (int32_t read = 2; read < colors.size; read += 2)
            {
                int32_t index = colors.items[read];
                const int32_t color = colors.items[read + 1];
                if (index > threshold)
                {
                    index = index >= threshold + droppedGlyphCount ? index - droppedGlyphCount : threshold;
                }
                if (colors.items[write - 2] == index)
                {
                    colors.items[write - 1] = color;
                }
                else
                {
                    colors.items[write] = index;
                    colors.items[write + 1] = color;
                    write += 2;
                }
            }
            colors.size = write;
        }
    }
    else
    {
        first->glyphs.truncate(firstEnd);
        first->xAdvances.truncate(firstEnd + 1);
        if (droppedGlyphCount > 0)
        {
            glyphCount -= droppedGlyphCount;
            if (markup && colors.items[colors.size - 2] > glyphCount)
            {
                // The last colour outlives the dropped whitespace: it is set again at the new end,
                // so that text after this line still starts with it.
                const int32_t lastColor = colors.items[colors.size - 1];
                while (colors.size > 2 && colors.items[colors.size - 2] > glyphCount)
                {
                    colors.size -= 2;
                }
                if (colors.items[colors.size - 2] == glyphCount)
                {
                    colors.items[colors.size - 1] = lastColor;
                }
                else
                {
                    colors.add(glyphCount, lastColor);
                }
            }
        }
    }

    // Nothing but whitespace stood before the break, so the run goes back to the pool and leaves
    // the list; `first` must not be used after this.
    if (firstEnd == 0)
    {
        pool.free(first);
        runs.pop();
    }
    else
    {
        setLastGlyphXAdvance(*first);
    }
    return second;
}

// Takes the larger of the summed advances and the rightmost glyph edge, because a glyph can reach
// beyond its own advance.
void GlyphLayout::calculateWidths()
{
    float maxWidth = 0.0f;
    for (int32_t r = 0; r < runs.size; ++r)
    {
        GlyphRun& run = *runs.items[r];
        if (run.xAdvances.size == 0)
        {
            run.width = 0.0f;
            maxWidth = std::max(maxWidth, run.x);
            continue;
        }
        const float* advances = run.xAdvances.items;
        float w = run.x + advances[0];
        float max = 0.0f;
        const int32_t n = std::min(run.glyphs.size, run.xAdvances.size - 1);
        for (int32_t k = 0; k < n; ++k)
        {
            max = std::max(max, w + getGlyphWidth(*run.glyphs.items[k]));
            w += advances[k + 1];
        }
        run.width = std::max(w, max) - run.x;
        maxWidth = std::max(maxWidth, run.x + run.width);
    }
    width = maxWidth;
}

// Shifts runs by the free space: target 100 and width 60 move a centred run by 20 and a
// right-aligned one by 40. With target 0, right-aligned runs end at x 0.
void GlyphLayout::alignRuns(float targetWidth, int32_t halign)
{
    if ((halign & Align::left) != 0)
    {
        return;
    }
    const bool center = (halign & Align::center) != 0;
    for (int32_t r = 0; r < runs.size; ++r)
    {
        GlyphRun& run = *runs.items[r];
        run.x += center ? 0.5f * (targetWidth - run.width) : targetWidth - run.width;
    }
}

// `start` is the index after the "[". Returns the distance to the closing "]" and updates the
// stack, -2 for an escaped bracket, or -1 when the text is no tag and stays visible.
int32_t GlyphLayout::parseColorMarkup(std::u16string_view text, int32_t start, int32_t end)
{
    if (start == end)
    {
        return -1;
    }
    IntArray& stack = colorStack();
    const char16_t first = text[static_cast<size_t>(start)];
    if (first == u'#')
    {
        uint32_t value = 0;
        for (int32_t i = start + 1; i < end; ++i)
        {
            const char16_t ch = text[static_cast<size_t>(i)];
            if (ch == u']')
            {
                const int32_t digits = i - start - 1;
                if (digits < 1 || digits > 8)
                {
                    return -1;
                }
                uint32_t rgba = value;
                if (digits <= 6)
                {
                    // Up to six digits are filled with zeros on the right and made opaque: "F00"
                    // becomes F00000 and then F00000FF.
                    rgba = (value << (4 * (6 - digits))) << 8 | 0xFFu;
                }
                // RRGGBBAA to the packed ABGR form.
                const uint32_t abgr =
                    (rgba & 0xFFu) << 24 | (rgba & 0xFF00u) << 8 | (rgba >> 8 & 0xFF00u) | rgba >> 24;
                stack.add(static_cast<int32_t>(abgr));
                return i - start;
            }
            const int32_t digit = zid::hexDigitValue(ch);
            if (digit < 0 || i - start > 8)
            {
                return -1;
            }
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        return -1;
    }
    if (first == u'[')
    {
        return -2;
    }
    if (first == u']')
    {
        // "[]" returns to the previous colour; the bottom entry stays, so surplus closing tags do
        // no harm to the later peek().
        if (stack.size > 1)
        {
            stack.pop();
        }
        return 0;
    }
    for (int32_t i = start + 1; i < end; ++i)
    {
        if (text[static_cast<size_t>(i)] != u']')
        {
            continue;
        }
        // The first "]" decides: an unknown name makes the whole bracket plain text.
        const Color* named =
            Colors::get(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        if (named == nullptr)
        {
            return -1;
        }
        stack.add(named->toIntBits());
        return i - start;
    }
    return -1;
}

// Extent of a glyph from the pen position to its visible right edge. padRight is already scaled,
// so it is subtracted after the multiplication.
float GlyphLayout::getGlyphWidth(const BitmapFont::Glyph& glyph) const noexcept
{
    const float w = glyph.fixedWidth ? static_cast<float>(glyph.xadvance)
                                     : static_cast<float>(glyph.width) + static_cast<float>(glyph.xoffset);
    return w * data->scaleX - data->padRight;
}

// Needed whenever a line gets a new last glyph, since its stored advance still leads to a
// following glyph. Fixed-width glyphs keep theirs.
void GlyphLayout::setLastGlyphXAdvance(GlyphRun& run) const noexcept
{
    if (run.glyphs.size == 0 || run.xAdvances.size == 0)
    {
        return;
    }
    const BitmapFont::Glyph& last = *run.glyphs.items[run.glyphs.size - 1];
    if (!last.fixedWidth)
    {
        run.xAdvances.items[run.xAdvances.size - 1] = getGlyphWidth(last);
    }
}

// The list must not be empty, as its first glyph is read without a test.
float GlyphLayout::getLineOffset(const Array<BitmapFont::Glyph*>& glyphs) const noexcept
{
    const BitmapFont::Glyph& first = *glyphs.items[0];
    return (first.fixedWidth ? 0.0f : -static_cast<float>(first.xoffset) * data->scaleX) - data->padLeft;
}

std::u16string GlyphLayout::toString() const
{
    if (runs.size == 0)
    {
        return u"";
    }
    StringBuilder buffer(128);
    appendFloat(buffer, width);
    buffer.append(u'x');
    appendFloat(buffer, height);
    buffer.append(u'\n');
    for (int32_t i = 0; i < runs.size; ++i)
    {
        buffer.append(runs.items[i]->toString());
        buffer.append(u'\n');
    }
    // Drops the line feed after the last run.
    buffer.length--;
    return buffer.toString();
}

} // namespace zid
