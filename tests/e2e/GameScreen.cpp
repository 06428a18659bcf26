#include "GameScreen.hpp"

#include "KeptFile.hpp"
#include "Waiting.hpp"
#include "support/TestPaths.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#ifndef SKYLOFTBALL_E2E_GOLDEN_DIR
#error "SKYLOFTBALL_E2E_GOLDEN_DIR names the folder of the golden images"
#endif

namespace skyloftball::e2e
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Channel difference that still counts as equal; the share of compared pixels that may differ
// in the whole picture, and the few and the share that may differ in each tile (a pixel or two of
// a widget under a player who stood there through the wait).
constexpr int TOLERANCE = 8;
constexpr size_t ALLOWED_PER = 300;
constexpr int TILE = 32;
constexpr size_t TILE_ALLOWED = 4;
constexpr size_t TILE_ALLOWED_PER = 20;
// A shape's strokes (their faint edges depend on the run's colours) may differ a little more.
constexpr size_t STROKE_ALLOWED_PER = 50;
// A solid patch of this many pixels a side is a player, not a glyph; cells of CELL pixels keep the
// search for the area around it cheap; STANDING_REACH covers a player and its stall rings.
constexpr int SOLID = 9;
constexpr int CELL = 8;
constexpr int STANDING_REACH = 64;
// The widest and tallest a solid patch of players can be: two of the tournament's large discs
// side by side. A wider or taller one (a dialog's panel, the field around one) is no player.
constexpr int PLAYER_SPAN = 224;
// How far from the background (largest channel difference) a pixel is part of a shape.
constexpr int SHAPE_DISTANCE = 40;
// A golden made from this many pictures; a pixel is compared when it shows one value in at least
// three quarters of them.
constexpr int GOLDEN_SAMPLES = 30;

std::string windowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string found;
    if (XFetchName(display, window, &name) != 0 && name != nullptr)
    {
        found = name;
        XFree(name);
    }
    return found;
}

std::optional<long> windowPid(Display* display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == 0)
    {
        return std::nullopt;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &value) == Success &&
        value != nullptr)
    {
        if (items == 1 && format == 32)
        {
            pid = *reinterpret_cast<long*>(value);
        }
        XFree(value);
    }
    return pid;
}

std::optional<Window> search(Display* display, Window root, pid_t pid)
{
    Window parentOut = 0;
    Window rootOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootOut, &parentOut, &children, &count) == 0)
    {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        if (windowName(display, children[i]) == "Skyloftball" && windowPid(display, children[i]) == pid)
        {
            found = children[i];
        }
        else
        {
            found = search(display, children[i], pid);
        }
    }
    if (children != nullptr)
    {
        XFree(children);
    }
    return found;
}

int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

fs::path goldenFile(const std::string& name)
{
    return fs::path(SKYLOFTBALL_E2E_GOLDEN_DIR) / (name + ".png");
}

bool updating()
{
    const char* update = std::getenv("SKYLOFTBALL_E2E_UPDATE");
    return update != nullptr && std::string(update) == "1";
}

// The golden of a series of prepared pictures: the value a pixel shows in most of them, kept
// where it shows it in three quarters of them and, in colour pictures, is not the background (the
// commonest colour); transparent elsewhere. A shape keeps its background: where a shape is not
// counts as much as where it is.
Picture goldenOf(const std::vector<Picture>& series, Match match)
{
    Picture golden;
    golden.width = series.front().width;
    golden.height = series.front().height;
    golden.rgba.assign(series.front().rgba.size(), 0);
    std::vector<uint32_t> backgrounds;
    for (const Picture& p : series)
    {
        backgrounds.push_back(p.commonest());
    }
    for (int y = 0; y < golden.height; ++y)
    {
        for (int x = 0; x < golden.width; ++x)
        {
            std::map<uint32_t, int> seen;
            int background = 0;
            for (size_t i = 0; i < series.size(); ++i)
            {
                const uint32_t value = series[i].rgb(x, y);
                ++seen[value];
                background += value == backgrounds[i] ? 1 : 0;
            }
            const auto most = std::max_element(
                seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            const bool behind = match == Match::Colours && background * 4 >= static_cast<int>(series.size());
            if (behind || most->second * 4 < static_cast<int>(series.size()) * 3)
            {
                continue;
            }
            uint8_t* out = &golden.rgba[(static_cast<size_t>(y) * golden.width + x) * 4];
            out[0] = static_cast<uint8_t>(most->first >> 16);
            out[1] = static_cast<uint8_t>(most->first >> 8);
            out[2] = static_cast<uint8_t>(most->first);
            out[3] = 255;
        }
    }
    return golden;
}

} // namespace

uint32_t Picture::rgb(int x, int y) const
{
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

uint32_t Picture::commonest() const
{
    std::map<uint32_t, size_t> counts;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            ++counts[rgb(x, y)];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}

std::optional<Spot> colourIn(const Picture& picture, const Area& area, uint32_t rgb, const Area& within)
{
    if (picture.width != area.width || picture.height != area.height)
    {
        return std::nullopt;
    }
    int64_t sumX = 0;
    int64_t sumY = 0;
    size_t count = 0;
    for (int wy = std::max(within.y, area.y); wy < std::min(within.y + within.height, area.y + area.height);
         ++wy)
    {
        const int row = area.y + area.height - 1 - wy;
        for (int wx = std::max(within.x, area.x); wx < std::min(within.x + within.width, area.x + area.width);
             ++wx)
        {
            if (picture.rgb(wx - area.x, row) == rgb)
            {
                sumX += wx;
                sumY += wy;
                ++count;
            }
        }
    }
    if (count == 0)
    {
        return std::nullopt;
    }
    return Spot{static_cast<int>(sumX / static_cast<int64_t>(count)),
                static_cast<int>(sumY / static_cast<int64_t>(count)), count};
}

bool writePng(const fs::path& file, const Picture& picture)
{
    return !picture.empty() && stbi_write_png(file.string().c_str(), picture.width, picture.height, 4,
                                              picture.rgba.data(), picture.width * 4) != 0;
}

Picture readPng(const fs::path& file)
{
    Picture picture;
    int channels = 0;
    stbi_uc* read = stbi_load(file.string().c_str(), &picture.width, &picture.height, &channels, 4);
    if (read == nullptr)
    {
        return {};
    }
    picture.rgba.assign(read, read + static_cast<size_t>(picture.width) * picture.height * 4);
    stbi_image_free(read);
    return picture;
}

std::vector<Patch> patchesOf(const Picture& picture, const Area& area, uint32_t rgb, int tolerance, int gap,
                             size_t minimum, int solid)
{
    std::vector<Patch> found;
    if (picture.empty() || gap < 1 || solid < 0)
    {
        return found;
    }
    const auto near = [tolerance, rgb](uint32_t value)
    {
        for (const int shift : {16, 8, 0})
        {
            if (std::abs(int((value >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > tolerance)
            {
                return false;
            }
        }
        return true;
    };
    // The pixels that count, found once: of the colour and, with `solid`, inside a solid square of it.
    std::vector<bool> counted(size_t(picture.width) * picture.height, false);
    for (int y = solid; y < picture.height - solid; ++y)
    {
        for (int x = solid; x < picture.width - solid; ++x)
        {
            bool all = true;
            for (int dy = -solid; dy <= solid && all; ++dy)
            {
                for (int dx = -solid; dx <= solid && all; ++dx)
                {
                    all = near(picture.rgb(x + dx, y + dy));
                }
            }
            counted[size_t(y) * picture.width + x] = all;
        }
    }
    const auto counts = [&counted, &picture](int x, int y) { return counted[size_t(y) * picture.width + x]; };
    const int cellsX = (picture.width + gap - 1) / gap;
    const int cellsY = (picture.height + gap - 1) / gap;
    // Per cell: its patch (-1 none yet), and whether it holds a pixel that counts.
    std::vector<int> patchOf(size_t(cellsX) * cellsY, -1);
    std::vector<bool> holds(patchOf.size(), false);
    for (int y = 0; y < picture.height; ++y)
    {
        for (int x = 0; x < picture.width; ++x)
        {
            if (counts(x, y))
            {
                holds[size_t(y / gap) * cellsX + x / gap] = true;
            }
        }
    }
    std::vector<size_t> pending;
    for (size_t start = 0; start < holds.size(); ++start)
    {
        if (!holds[start] || patchOf[start] >= 0)
        {
            continue;
        }
        const int index = static_cast<int>(found.size());
        Patch patch;
        patch.left = picture.width;
        patch.right = -1;
        patch.bottom = picture.height;
        patch.top = -1;
        pending.assign(1, start);
        patchOf[start] = index;
        while (!pending.empty())
        {
            const size_t cell = pending.back();
            pending.pop_back();
            const int cx = static_cast<int>(cell % size_t(cellsX));
            const int cy = static_cast<int>(cell / size_t(cellsX));
            for (int y = cy * gap; y < std::min(picture.height, (cy + 1) * gap); ++y)
            {
                for (int x = cx * gap; x < std::min(picture.width, (cx + 1) * gap); ++x)
                {
                    if (counts(x, y))
                    {
                        ++patch.pixels;
                        patch.left = std::min(patch.left, x);
                        patch.right = std::max(patch.right, x);
                        // Rows from the top for now.
                        patch.bottom = std::min(patch.bottom, y);
                        patch.top = std::max(patch.top, y);
                    }
                }
            }
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = cx + dx;
                    const int ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= cellsX || ny >= cellsY)
                    {
                        continue;
                    }
                    const size_t next = size_t(ny) * cellsX + nx;
                    if (holds[next] && patchOf[next] < 0)
                    {
                        patchOf[next] = index;
                        pending.push_back(next);
                    }
                }
            }
        }
        // To the world: columns from the area's left, rows from its top.
        const int firstRow = patch.bottom;
        const int lastRow = patch.top;
        patch.left += area.x;
        patch.right += area.x;
        patch.bottom = area.y + area.height - 1 - lastRow;
        patch.top = area.y + area.height - 1 - firstRow;
        found.push_back(patch);
    }
    found.erase(
        std::remove_if(found.begin(), found.end(), [minimum](const Patch& p) { return p.pixels < minimum; }),
        found.end());
    std::stable_sort(found.begin(), found.end(),
                     [](const Patch& a, const Patch& b) { return a.pixels > b.pixels; });
    return found;
}

namespace
{

// The picture with what `match` compares: Shapes turns every pixel white where it lies well clear
// of the commonest colour and black elsewhere.
Picture prepared(const Picture& picture, Match match)
{
    if (match == Match::Colours || picture.empty())
    {
        return picture;
    }
    Picture shapes = picture;
    const uint32_t background = picture.commonest();
    const auto channel = [](uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); };
    for (int y = 0; y < picture.height; ++y)
    {
        for (int x = 0; x < picture.width; ++x)
        {
            // Well clear of the background: a glyph's faint edge falls on either side of a closer
            // line depending on the run's colours.
            const uint32_t value = picture.rgb(x, y);
            int distance = 0;
            for (const int shift : {16, 8, 0})
            {
                distance = std::max(distance, std::abs(channel(value, shift) - channel(background, shift)));
            }
            const uint8_t shade = distance > SHAPE_DISTANCE ? 255 : 0;
            uint8_t* out = &shapes.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            out[0] = out[1] = out[2] = shade;
            out[3] = 255;
        }
    }
    return shapes;
}

// Which golden pixels are compared: outside the masks, kept ones that show a glyph's or a widget's
// own colour: the inside of a stroke (the pixel and its eight neighbours kept), and in colour
// pictures any kept pixel of a value that some inside pixel has. A glyph's edge blends with
// whatever lies under it (a player as well as the field). In a shape, where a faint edge ends
// depends on the run's colours, only pixels whose eight neighbours have their value count: the
// inside of strokes and the background clear of them.
std::vector<bool> comparedPixels(const Picture& golden, const Area& area, const std::vector<Area>& masks,
                                 Match match)
{
    const auto kept = [&](int x, int y)
    {
        return x >= 0 && y >= 0 && x < golden.width && y < golden.height &&
               golden.rgba[(size_t(y) * golden.width + x) * 4 + 3] != 0;
    };
    std::vector<bool> inside(golden.rgba.size() / 4, false);
    std::set<uint32_t> own;
    for (int y = 0; y < golden.height; ++y)
    {
        for (int x = 0; x < golden.width; ++x)
        {
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
            {
                for (int dx = -1; dx <= 1 && all; ++dx)
                {
                    all = kept(x + dx, y + dy) &&
                          (match == Match::Colours || golden.rgb(x + dx, y + dy) == golden.rgb(x, y));
                }
            }
            inside[size_t(y) * golden.width + x] = all;
            if (all)
            {
                own.insert(golden.rgb(x, y));
            }
        }
    }
    std::vector<bool> compared(inside.size(), false);
    for (int y = 0; y < golden.height; ++y)
    {
        for (int x = 0; x < golden.width; ++x)
        {
            const size_t i = size_t(y) * golden.width + x;
            bool counted =
                inside[i] || (match == Match::Colours && kept(x, y) && own.count(golden.rgb(x, y)) != 0);
            // The masks are in the world (y up), the picture's rows from the top of `area`.
            const int worldX = area.x + x;
            const int worldY = area.y + area.height - 1 - y;
            const bool stroke = match == Match::Strokes && golden.rgba[i * 4] != 0;
            for (const Area& m : masks)
            {
                const bool masked =
                    worldX >= m.x && worldX < m.x + m.width && worldY >= m.y && worldY < m.y + m.height;
                counted = counted && (stroke || !masked);
            }
            compared[i] = counted;
        }
    }
    return compared;
}

// Whether the pixels in `bad` (of those compared) are few enough: the whole picture may have one in
// ALLOWED_PER, and each tile of TILE by TILE pixels a few and one in TILE_ALLOWED_PER of its own,
// so that a short text (a player's name) cannot hide in the budget of a large picture.
bool fewEnough(const std::vector<bool>& bad, const std::vector<bool>& compared, int width, int height,
               size_t allowedPer)
{
    size_t all = 0;
    size_t wrong = 0;
    for (int ty = 0; ty < height; ty += TILE)
    {
        for (int tx = 0; tx < width; tx += TILE)
        {
            size_t tileAll = 0;
            size_t tileWrong = 0;
            for (int y = ty; y < std::min(height, ty + TILE); ++y)
            {
                for (int x = tx; x < std::min(width, tx + TILE); ++x)
                {
                    const size_t i = size_t(y) * width + x;
                    tileAll += compared[i] ? 1 : 0;
                    tileWrong += compared[i] && bad[i] ? 1 : 0;
                }
            }
            if (tileWrong > TILE_ALLOWED + tileAll / TILE_ALLOWED_PER)
            {
                return false;
            }
            all += tileAll;
            wrong += tileWrong;
        }
    }
    return all > 0 && wrong <= all / allowedPer;
}

// The budget of `fewEnough` for a picture held against `golden`: a shape's strokes and its
// background each have their own, so that a short text is not outweighed by the field around it.
bool acceptable(const std::vector<bool>& bad, const std::vector<bool>& compared, const Picture& golden,
                Match match)
{
    if (match == Match::Colours)
    {
        return fewEnough(bad, compared, golden.width, golden.height, ALLOWED_PER);
    }
    std::vector<bool> strokes(compared.size(), false);
    std::vector<bool> field(compared.size(), false);
    for (size_t i = 0; i < compared.size(); ++i)
    {
        strokes[i] = compared[i] && golden.rgba[i * 4] != 0;
        field[i] = compared[i] && golden.rgba[i * 4] == 0;
    }
    return fewEnough(bad, strokes, golden.width, golden.height, STROKE_ALLOWED_PER) &&
           fewEnough(bad, field, golden.width, golden.height, ALLOWED_PER);
}

bool samePixel(const Picture& actual, const Picture& golden, size_t i, int tolerance)
{
    const uint8_t* a = &actual.rgba[i * 4];
    const uint8_t* g = &golden.rgba[i * 4];
    return std::abs(int(a[0]) - int(g[0])) <= tolerance && std::abs(int(a[1]) - int(g[1])) <= tolerance &&
           std::abs(int(a[2]) - int(g[2])) <= tolerance;
}

Comparison compareWith(const Picture& actual, const Picture& golden, const std::vector<bool>& compared,
                       Match match)
{
    Comparison result;
    if (actual.width != golden.width || actual.height != golden.height || actual.empty())
    {
        result.note = "sizes differ: " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                      " against " + std::to_string(golden.width) + "x" + std::to_string(golden.height);
        return result;
    }
    std::vector<bool> differs(compared.size(), false);
    for (size_t i = 0; i < compared.size(); ++i)
    {
        if (compared[i])
        {
            ++result.compared;
            differs[i] = !samePixel(actual, golden, i, TOLERANCE);
            result.differing += differs[i] ? 1 : 0;
        }
    }
    result.matches = acceptable(differs, compared, golden, match);
    result.note = std::to_string(result.differing) + " of " + std::to_string(result.compared) +
                  " compared pixels differ";
    return result;
}

} // namespace

Area aroundOf(const Area& area)
{
    Area around;
    around.x = std::max(0, area.x - STANDING_REACH);
    around.y = std::max(0, area.y - STANDING_REACH);
    around.width = std::min(WORLD_WIDTH, area.x + area.width + STANDING_REACH) - around.x;
    around.height = std::min(WORLD_HEIGHT, area.y + area.height + STANDING_REACH) - around.y;
    return around;
}

Picture cutOut(const Picture& picture, const Area& from, const Area& area)
{
    Picture part;
    if (picture.empty())
    {
        return part;
    }
    part.width = area.width;
    part.height = area.height;
    part.rgba.resize(static_cast<size_t>(area.width) * area.height * 4);
    // Rows from the top: the area's top row lies this many rows below the top of `from`.
    const int top = (from.y + from.height) - (area.y + area.height);
    const int left = area.x - from.x;
    for (int y = 0; y < area.height; ++y)
    {
        const auto row = picture.rgba.begin() + (static_cast<ptrdiff_t>(top + y) * picture.width + left) * 4;
        std::copy(row, row + static_cast<ptrdiff_t>(area.width) * 4,
                  part.rgba.begin() + static_cast<ptrdiff_t>(y) * area.width * 4);
    }
    return part;
}

std::vector<bool> nearPlayers(const Picture& around, const Area& from, const Area& area,
                              const std::function<bool(size_t)>& shown)
{
    std::vector<bool> near(static_cast<size_t>(area.width) * area.height, false);
    if (around.empty())
    {
        return near;
    }
    const int top = (from.y + from.height) - (area.y + area.height);
    const int left = area.x - from.x;
    // The pixel of the area picture at (x, y) of `around`, or none outside the area.
    const auto inArea = [&](int x, int y) -> std::optional<size_t>
    {
        const int ax = x - left;
        const int ay = y - top;
        if (ax < 0 || ay < 0 || ax >= area.width || ay >= area.height)
        {
            return std::nullopt;
        }
        return size_t(ay) * area.width + ax;
    };
    const uint32_t background = around.commonest();
    const int cellsX = (around.width + CELL - 1) / CELL;
    const int cellsY = (around.height + CELL - 1) / CELL;
    std::vector<bool> solidCell(size_t(cellsX) * cellsY, false);
    std::vector<uint32_t> cellColour(solidCell.size(), 0);
    for (int y = 0; y + SOLID <= around.height; y += 2)
    {
        for (int x = 0; x + SOLID <= around.width; x += 2)
        {
            const uint32_t value = around.rgb(x, y);
            bool solid = value != background;
            for (int dy = 0; dy < SOLID && solid; ++dy)
            {
                for (int dx = 0; dx < SOLID && solid; ++dx)
                {
                    solid = around.rgb(x + dx, y + dy) == value;
                }
            }
            const std::optional<size_t> middle = inArea(x + SOLID / 2, y + SOLID / 2);
            const size_t cell = size_t((y + SOLID / 2) / CELL) * cellsX + (x + SOLID / 2) / CELL;
            if (solid && !(middle && shown(*middle)) && !solidCell[cell])
            {
                solidCell[cell] = true;
                cellColour[cell] = value;
            }
        }
    }
    // Touching cells of one colour make one patch; a patch too wide or too tall for players is a
    // panel or the field beside one (a dialog not yet gone covers most of the area it stands
    // over), and lets nothing off.
    std::vector<bool> visited(solidCell.size(), false);
    std::vector<size_t> patch;
    for (size_t start = 0; start < solidCell.size(); ++start)
    {
        if (!solidCell[start] || visited[start])
        {
            continue;
        }
        patch.assign(1, start);
        visited[start] = true;
        int firstColumn = cellsX;
        int lastColumn = -1;
        int firstRow = cellsY;
        int lastRow = -1;
        for (size_t next = 0; next < patch.size(); ++next)
        {
            const int cx = int(patch[next] % cellsX);
            const int cy = int(patch[next] / cellsX);
            firstColumn = std::min(firstColumn, cx);
            lastColumn = std::max(lastColumn, cx);
            firstRow = std::min(firstRow, cy);
            lastRow = std::max(lastRow, cy);
            for (int ny = std::max(0, cy - 1); ny <= std::min(cellsY - 1, cy + 1); ++ny)
            {
                for (int nx = std::max(0, cx - 1); nx <= std::min(cellsX - 1, cx + 1); ++nx)
                {
                    const size_t n = size_t(ny) * cellsX + nx;
                    if (solidCell[n] && !visited[n] && cellColour[n] == cellColour[start])
                    {
                        visited[n] = true;
                        patch.push_back(n);
                    }
                }
            }
        }
        if ((lastColumn - firstColumn + 1) * CELL > PLAYER_SPAN ||
            (lastRow - firstRow + 1) * CELL > PLAYER_SPAN)
        {
            for (const size_t cell : patch)
            {
                solidCell[cell] = false;
            }
        }
    }
    const int reach = STANDING_REACH / CELL;
    for (int cy = 0; cy < cellsY; ++cy)
    {
        for (int cx = 0; cx < cellsX; ++cx)
        {
            if (!solidCell[size_t(cy) * cellsX + cx])
            {
                continue;
            }
            for (int y = std::max(0, (cy - reach) * CELL);
                 y < std::min(around.height, (cy + reach + 1) * CELL); ++y)
            {
                for (int x = std::max(0, (cx - reach) * CELL);
                     x < std::min(around.width, (cx + reach + 1) * CELL); ++x)
                {
                    if (const std::optional<size_t> i = inArea(x, y))
                    {
                        near[*i] = true;
                    }
                }
            }
        }
    }
    return near;
}

GameScreen::GameScreen()
{
    // A window that goes away between a search and a request is no reason to end the run.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // A virtual display serving many tests at once refuses a connection now and then.
    waitUntil(
        [this]
        {
            display = XOpenDisplay(nullptr);
            return display != nullptr;
        },
        std::chrono::milliseconds(10000), std::chrono::milliseconds(200));
}

GameScreen::~GameScreen()
{
    if (display != nullptr)
    {
        XCloseDisplay(display);
    }
}

std::optional<unsigned long> GameScreen::findWindow(pid_t pid) const
{
    return search(display, DefaultRootWindow(display), pid);
}

bool GameScreen::place(unsigned long window, int x, int y)
{
    const auto at = [&]
    {
        int rootX = 0;
        int rootY = 0;
        Window childOut = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &childOut);
        return rootX == x && rootY == y;
    };
    // Moved again while the game is still placing its new window itself.
    const bool placed = waitUntil(
        [&]
        {
            if (at())
            {
                return true;
            }
            XMoveWindow(display, window, x, y);
            XSync(display, False);
            return false;
        },
        std::chrono::milliseconds(5000), std::chrono::milliseconds(50));
    focus(window);
    return placed;
}

void GameScreen::focus(unsigned long window)
{
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

void GameScreen::clickAt(unsigned long window, int x, int y)
{
    int rootX = 0;
    int rootY = 0;
    Window childOut = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x + 6, WORLD_HEIGHT - y - 6, &rootX,
                          &rootY, &childOut);
    // Paced so that the pointer's move, the press and the release reach the game apart.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(80ms);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(80ms);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void GameScreen::clickWithKey(unsigned long window, int x, int y, const char* keysym)
{
    int rootX = 0;
    int rootY = 0;
    Window childOut = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x + 6, WORLD_HEIGHT - y - 6, &rootX,
                          &rootY, &childOut);
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(80ms);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(80ms);
    // The key first, in one flush with the release that completes the click.
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(40ms);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void GameScreen::restPointer(unsigned long window)
{
    int rootX = 0;
    int rootY = 0;
    Window childOut = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), WORLD_WIDTH - 8, WORLD_HEIGHT / 2,
                          &rootX, &rootY, &childOut);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
}

void GameScreen::pressKey(const char* keysym)
{
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(40ms);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(40ms);
}

void GameScreen::holdKey(const char* keysym)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysym)), True, CurrentTime);
    XSync(display, False);
}

void GameScreen::releaseKey(const char* keysym)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysym)), False, CurrentTime);
    XSync(display, False);
}

void GameScreen::typeText(const std::string& text)
{
    for (const char c : text)
    {
        pressKey(std::string(1, c).c_str());
    }
}

void GameScreen::close(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

Picture GameScreen::grab(unsigned long window, const Area& area) const
{
    XImage* image =
        XGetImage(display, window, area.x, WORLD_HEIGHT - area.y - area.height,
                  static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        return {};
    }
    Picture picture;
    picture.width = area.width;
    picture.height = area.height;
    picture.rgba.resize(static_cast<size_t>(area.width) * area.height * 4);
    const int redShift = shiftOf(image->red_mask);
    const int greenShift = shiftOf(image->green_mask);
    const int blueShift = shiftOf(image->blue_mask);
    for (int y = 0; y < area.height; ++y)
    {
        for (int x = 0; x < area.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &picture.rgba[(static_cast<size_t>(y) * area.width + x) * 4];
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> redShift);
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> greenShift);
            out[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> blueShift);
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return picture;
}

Comparison GameScreen::compare(unsigned long window, const std::string& name, const Area& area, Match match,
                               const std::vector<Area>& masks) const
{
    const Picture golden = readPng(goldenFile(name));
    if (golden.empty())
    {
        Comparison missing;
        missing.note =
            "no golden image " + goldenFile(name).string() + " (SKYLOFTBALL_E2E_UPDATE=1 makes it)";
        return missing;
    }
    const Picture actual = prepared(grab(window, area), match);
    Comparison result = compareWith(actual, golden, comparedPixels(golden, area, masks, match), match);
    if (!result.matches && !actual.empty())
    {
        const fs::path kept = keptFile(name + "-actual.png");
        if (writePng(kept, actual))
        {
            result.note += "; the picture is in " + kept.string();
        }
    }
    return result;
}

Comparison GameScreen::waitForPicture(unsigned long window, const std::string& name, const Area& area,
                                      Match match, std::chrono::milliseconds limit,
                                      const std::vector<Area>& masks)
{
    if (updating())
    {
        std::vector<Picture> series;
        // Sampled over a few seconds, so that what moves shows as moving.
        for (int i = 0; i < GOLDEN_SAMPLES; ++i)
        {
            series.push_back(prepared(grab(window, area), match));
            std::this_thread::sleep_for(150ms);
        }
        Picture golden = goldenOf(series, match);
        // A player who stood still through the whole series looks like part of the screen: an
        // existing golden of the same size keeps only what both series agree on, so a golden made
        // over a few runs holds no player.
        const Picture earlier = readPng(goldenFile(name));
        if (earlier.width == golden.width && earlier.height == golden.height)
        {
            for (size_t i = 0; i < golden.rgba.size(); i += 4)
            {
                if (earlier.rgba[i + 3] == 0 ||
                    std::abs(int(earlier.rgba[i]) - int(golden.rgba[i])) > TOLERANCE ||
                    std::abs(int(earlier.rgba[i + 1]) - int(golden.rgba[i + 1])) > TOLERANCE ||
                    std::abs(int(earlier.rgba[i + 2]) - int(golden.rgba[i + 2])) > TOLERANCE)
                {
                    golden.rgba[i + 3] = 0;
                }
            }
        }
        fs::create_directories(goldenFile(name).parent_path());
        Comparison made;
        made.matches = writePng(goldenFile(name), golden);
        made.note = "wrote " + goldenFile(name).string();
        return made;
    }
    // A pixel counts as seen once it has matched in any picture of the wait: a player standing
    // on a text for a while only delays the match, while a missing or wrong text never matches.
    const Picture golden = readPng(goldenFile(name));
    const std::vector<bool> compared = comparedPixels(golden, area, masks, match);
    std::vector<bool> seen(compared.size(), false);
    const Area around = aroundOf(area);
    Comparison last;
    waitUntil(
        [&]
        {
            last = compare(window, name, area, match, masks);
            if (last.matches || golden.empty())
            {
                return last.matches;
            }
            const Picture wide = grab(window, around);
            const Picture actual = prepared(cutOut(wide, around, area), match);
            if (actual.width != golden.width || actual.height != golden.height)
            {
                return false;
            }
            // A pixel that has not matched yet is let off while a player stands on or near it: the
            // attract match's players may stand still through the whole wait, also just outside
            // the area with the edge of their disc or their stall rings reaching into it.
            const std::vector<bool> standing =
                nearPlayers(wide, around, area,
                            [&](size_t i) {
                                return golden.rgba[i * 4 + 3] != 0 && samePixel(actual, golden, i, TOLERANCE);
                            });
            std::vector<bool> never(seen.size(), false);
            size_t unseen = 0;
            for (size_t i = 0; i < seen.size(); ++i)
            {
                if (compared[i])
                {
                    seen[i] = seen[i] || samePixel(actual, golden, i, TOLERANCE);
                    never[i] = !seen[i] && !standing[i];
                    unseen += never[i] ? 1 : 0;
                }
            }
            last.matches = acceptable(never, compared, golden, match);
            last.note += "; " + std::to_string(unseen) + " never matched during the wait";
            if (!last.matches)
            {
                Picture unmatched = golden;
                for (size_t i = 0; i < seen.size(); ++i)
                {
                    unmatched.rgba[i * 4 + 3] = (compared[i] && !seen[i]) ? 255 : 0;
                }
                writePng(keptFile(name + "-unseen.png"), unmatched);
            }
            return last.matches;
        },
        limit, 100ms);
    return last;
}

bool GameScreen::waitForFrames(unsigned long window, int count, const Area& area,
                               std::chrono::milliseconds limit)
{
    Picture previous = grab(window, area);
    int seen = 0;
    return waitUntil(
        [&]
        {
            Picture now = grab(window, area);
            if (!now.empty() && now.rgba != previous.rgba)
            {
                ++seen;
                previous = std::move(now);
            }
            return seen >= count;
        },
        limit, 20ms);
}

void GameScreen::keepScreenshot(unsigned long window, const std::string& name) const
{
    const char* folder = std::getenv("SKYLOFTBALL_E2E_SHOTS");
    if (folder == nullptr || *folder == '\0')
    {
        return;
    }
    fs::create_directories(folder);
    writePng(fs::path(folder) / (name + ".png"), grab(window));
}

} // namespace skyloftball::e2e
