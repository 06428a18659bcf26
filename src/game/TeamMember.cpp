#include "game/TeamMember.hpp"

#include "Audio.hpp"
#include "Files.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "files/FileHandle.hpp"
#include "graphics/Camera.hpp"
#include "graphics/Color.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/ImmediateModeRenderer20.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <utility>
#include <vector>

namespace skyloftball
{

namespace
{

using rules::ColorRole;
using rules::DrawEntry;
using rules::DrawKind;
using rules::FontRole;
using rules::LabelKind;
using rules::NameRole;
using rules::PictureRole;
using rules::SoundEvent;
using ShapeType = zid::ShapeRenderer::ShapeType;

// The vertex budget of a member's body: its largest primitive is a ring of radius 80 (the
// tournament disc's third ring) at about 52 line vertices, and a body also takes the discs of the
// members that follow it in a shape run (below): the fifteen discs of a seven-a-side match are 765
// vertices. 1,024 holds them in one draw, and a match's fifteen bodies are still made without
// stalling a frame (the full budget of a shape renderer would allocate five times as much for each).
constexpr int32_t BODY_VERTICES = 1024;

// What the members share; made at first use.
struct Shared
{
    std::unique_ptr<zid::ShaderProgram> program;
    std::unique_ptr<zid::Texture> mark;
    std::unique_ptr<zid::Texture> arrow;
    std::unique_ptr<zid::ShapeRenderer> boxes;
    std::array<std::unique_ptr<zid::Sound>, rules::SOUND_EVENT_COUNT> sounds;
    // The open shape run: the body that the members acting one after another draw their discs,
    // rings and held frisbees into; null when none is open.
    zid::ShapeRenderer* run = nullptr;
    // The last plain text of the frame's own, for a text that follows on from it: its font cache
    // (null when the last text was another kind), the literal and where it was drawn.
    const zid::BitmapFontCache* lastTextCache = nullptr;
    std::u16string_view lastText;
    float lastTextX = 0;
};

Shared& shared()
{
    static Shared s;
    return s;
}

zid::ShaderProgram& sharedProgram()
{
    auto& program = shared().program;
    if (program == nullptr)
    {
        program = zid::ImmediateModeRenderer20::createDefaultShader(false, true, 0);
    }
    return *program;
}

// Shape runs. Members that act one after another on a stage draw their shapes into the body of
// the first of them, which stays begun with its shape type switched as the shapes need (a flush
// only when the type changes, the camera moves or the budget is full), instead of a begin and an
// end, one draw call, for every disc, ring set and frisbee. Every other drawing of a member (its
// picture, mark and label), the frame's own entries and the end of the row of members close the
// run first, so the shapes reach GL in the same order relative to everything else, with the same
// program, matrix and colours: the picture is the same, with fewer draw calls.
void closeShapeRun()
{
    Shared& s = shared();
    if (s.run != nullptr)
    {
        zid::ShapeRenderer* run = s.run;
        s.run = nullptr;
        run->end();
    }
}

// The open run set to `type` in the game stage's camera; opened on `body` when none is open.
zid::ShapeRenderer& shapeRun(zid::ShapeRenderer& body, ShapeType type)
{
    Shared& s = shared();
    const zid::Matrix4& camera = Skyloftball::screen2->getCamera().combined;
    if (s.run == nullptr)
    {
        body.setAutoShapeType(true);
        body.setProjectionMatrix(camera);
        body.begin(type);
        s.run = &body;
        return body;
    }
    // A projection set, even to the same values, flushes the run at its next shape.
    if (!std::equal(std::begin(camera.val), std::end(camera.val),
                    std::begin(s.run->getProjectionMatrix().val)))
    {
        s.run->setProjectionMatrix(camera);
    }
    s.run->set(type);
    return *s.run;
}

zid::Texture& picture(std::unique_ptr<zid::Texture>& slot, std::u16string_view name)
{
    if (slot == nullptr)
    {
        slot = std::make_unique<zid::Texture>(*zid::Zid::files->internal(name));
    }
    return *slot;
}

// The colour of a role; none while the profile has not set it (nothing is drawn then).
const zid::Color* colorOf(ColorRole role)
{
    auto get = [](const std::optional<zid::Color>& c) { return c.has_value() ? &*c : nullptr; };
    switch (role)
    {
    case ColorRole::Col:
        return get(Skyloftball::col);
    case ColorRole::Col2:
        return get(Skyloftball::col2);
    case ColorRole::Col3:
        return get(Skyloftball::col3);
    case ColorRole::Col4:
        return get(Skyloftball::col4);
    case ColorRole::FrisbeeCol:
        return get(Skyloftball::frisbeeCol);
    case ColorRole::Green:
        return &zid::Color::GREEN;
    case ColorRole::Yellow:
        return &zid::Color::YELLOW;
    case ColorRole::Maroon:
        return &zid::Color::MAROON;
    case ColorRole::Black:
        return &zid::Color::BLACK;
    }
    return nullptr;
}

zid::Texture* textureOf(PictureRole role)
{
    switch (role)
    {
    case PictureRole::Img:
        return Skyloftball::img;
    case PictureRole::Img2:
        return Skyloftball::img2;
    case PictureRole::None:
        break;
    }
    return nullptr;
}

// A decimal number with an optional prefix, in a buffer of the caller's (no allocation).
// A prefix longer than the buffer is cut, never written past it.
template <size_t N>
std::u16string_view decimal(std::array<char16_t, N>& out, std::u16string_view prefix, int32_t value)
{
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    size_t n = 0;
    for (char16_t c : prefix)
    {
        if (n == N)
        {
            return {out.data(), n};
        }
        out[n++] = c;
    }
    for (const char* p = digits.data(); p != result.ptr && n < N; ++p)
    {
        out[n++] = static_cast<char16_t>(*p);
    }
    return {out.data(), n};
}

void drawText(zid::BitmapFontCache& cache, ColorRole role, std::u16string_view s, float x, float y,
              float scale, float fitWidth = 0)
{
    closeShapeRun();
    const zid::Color* color = colorOf(role);
    if (color == nullptr)
    {
        return;
    }
    cache.setColor(*color);
    Skyloftball::outputText(cache, s, x, y, scale, fitWidth);
}

// Whether the open shape run is one that an end-zone line opened.
bool lineRunOpen()
{
    const zid::ShapeRenderer* run = shared().run;
    return run != nullptr && (run == Skyloftball::lineShape1.get() || run == Skyloftball::lineShape2.get());
}

// An end-zone line, in the game stage's camera, drawn in line mode with its own renderer, or in
// the open run of the line just before it: the match frame's two lines follow one another and so
// go out in one draw call, with the same program source, matrix and vertex colours as two.
void drawLine(const DrawEntry& e)
{
    if (!lineRunOpen())
    {
        closeShapeRun();
    }
    zid::ShapeRenderer* shapes =
        e.color == ColorRole::Col ? Skyloftball::lineShape1.get() : Skyloftball::lineShape2.get();
    const zid::Color* color = colorOf(e.color);
    if (shapes == nullptr || color == nullptr || Skyloftball::screen2 == nullptr)
    {
        return;
    }
    zid::ShapeRenderer& run = shapeRun(*shapes, ShapeType::Line);
    run.setColor(*color);
    run.line(e.x, e.y, e.x2, e.y2, *color, *color);
}

// The glyph a layout of the font draws for `c`: its own, else the missing glyph, else none.
const zid::BitmapFont::Glyph* layoutGlyph(const zid::BitmapFont::BitmapFontData& data, char16_t c)
{
    const zid::BitmapFont::Glyph* glyph = data.getGlyph(c);
    return glyph != nullptr ? glyph : data.missingGlyph.get();
}

// Where `next` starts when it follows `last` (drawn at lastX) as one run of text in the font at
// its current scale. A text drawn at x puts its first glyph's left edge there, so its pen starts
// that glyph's offset to the left of x: from there the pen takes each advance and kerning of
// `last` as a layout of both would, then the kerning into next's first glyph, whose offset puts
// back the x it is drawn from.
float followingX(const zid::BitmapFont::BitmapFontData& data, std::u16string_view last, float lastX,
                 std::u16string_view next)
{
    const float scale = data.scaleX;
    auto offset = [&data, scale](const zid::BitmapFont::Glyph& g)
    { return g.fixedWidth ? 0.0f : static_cast<float>(g.xoffset) * scale + data.padLeft; };
    float pen = lastX;
    const zid::BitmapFont::Glyph* previous = nullptr;
    for (const char16_t c : last)
    {
        const zid::BitmapFont::Glyph* glyph = c == u'\r' ? nullptr : layoutGlyph(data, c);
        if (glyph == nullptr)
        {
            continue;
        }
        pen += previous == nullptr ? -offset(*glyph)
                                   : static_cast<float>(previous->xadvance + previous->getKerning(c)) * scale;
        previous = glyph;
    }
    const zid::BitmapFont::Glyph* first = next.empty() ? nullptr : layoutGlyph(data, next.front());
    if (previous == nullptr || first == nullptr)
    {
        return previous == nullptr ? lastX : pen + static_cast<float>(previous->xadvance) * scale;
    }
    return pen + static_cast<float>(previous->xadvance + previous->getKerning(next.front())) * scale +
           offset(*first);
}

// A text of the match frame: a literal, a number after it, or a player's name.
void drawFrameText(const DrawEntry& e)
{
    zid::BitmapFontCache* cache = e.font == FontRole::Text    ? Skyloftball::text.get()
                                  : e.font == FontRole::Text2 ? Skyloftball::text2.get()
                                                              : Skyloftball::mainMenuButtonText.get();
    if (cache == nullptr)
    {
        return;
    }
    Shared& s = shared();
    const zid::BitmapFontCache* lastCache = std::exchange(s.lastTextCache, nullptr);
    if (e.kind == DrawKind::Clock)
    {
        std::array<char16_t, 16> clock{};
        drawText(*cache, e.color, rules::clockText(e.value, clock), e.x, e.y, e.scale);
        return;
    }
    if (e.name != NameRole::None)
    {
        // The host's name is `name` on the host and `opponent` on the guest.
        const bool own = (e.name == NameRole::Host) == Skyloftball::matchHost;
        if (own)
        {
            const auto name = Skyloftball::name.load();
            if (name != nullptr)
            {
                drawText(*cache, e.color, *name, e.x, e.y, e.scale);
            }
        }
        else if (Skyloftball::opponent.has_value())
        {
            drawText(*cache, e.color, *Skyloftball::opponent, e.x, e.y, e.scale);
        }
        return;
    }
    if (!e.hasValue)
    {
        float x = e.x;
        if (e.follows && lastCache == cache)
        {
            zid::BitmapFont::BitmapFontData& data = cache->getFont().getData();
            data.setScale(e.scale);
            x = followingX(data, s.lastText, s.lastTextX, e.text);
        }
        drawText(*cache, e.color, e.text, x, e.y, e.scale, e.fitWidth);
        s.lastTextCache = cache;
        s.lastText = e.text;
        s.lastTextX = x;
        return;
    }
    std::array<char16_t, 64> buffer{};
    drawText(*cache, e.color, decimal(buffer, e.text, e.value), e.x, e.y, e.scale);
}

void drawPicture(zid::Texture& texture, const DrawEntry& e)
{
    closeShapeRun();
    zid::SpriteBatch& batch = *Skyloftball::canvas;
    batch.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
    batch.begin();
    batch.setColor(zid::Color::WHITE);
    batch.draw(texture, e.x - 16, e.y - 20, e.radius + 7, e.radius + 14);
    batch.end();
}

// The member's shapes go into the open shape run (opened on `body`); its picture, mark and label
// close the run as they draw.
void drawMember(const DrawEntry& e, zid::ShapeRenderer& body)
{
    const zid::Color* color = colorOf(e.color);
    if (color != nullptr)
    {
        zid::ShapeRenderer& shapes = shapeRun(body, ShapeType::Filled);
        shapes.setColor(*color);
        shapes.circle(e.x, e.y, e.radius);
    }
    if (e.holding)
    {
        if (color != nullptr)
        {
            // In the colour last set: the member's own.
            zid::ShapeRenderer& shapes = shapeRun(body, ShapeType::Line);
            for (int ring = 1; ring <= e.rings; ++ring)
            {
                shapes.circle(e.x, e.y, e.radius + 10.0f * static_cast<float>(ring));
            }
        }
        if (const zid::Color* frisbee = colorOf(ColorRole::FrisbeeCol))
        {
            zid::ShapeRenderer& shapes = shapeRun(body, ShapeType::Filled);
            shapes.setColor(*frisbee);
            shapes.circle(e.facingRight ? e.x + 30 : e.x - 30, e.y, 13);
        }
    }
    if (zid::Texture* texture = textureOf(e.picture))
    {
        drawPicture(*texture, e);
    }
    if (e.mark)
    {
        drawPicture(picture(shared().mark, u"ex.png"), e);
    }
    if (e.shieldRing && color != nullptr)
    {
        zid::ShapeRenderer& shapes = shapeRun(body, ShapeType::Line);
        shapes.setColor(*color);
        shapes.circle(e.x, e.y, e.radius + 30);
    }
    std::array<char16_t, 32> buffer{};
    switch (e.label)
    {
    case LabelKind::Number:
        drawText(*Skyloftball::text, e.labelColor, decimal(buffer, u"", e.labelValue), e.labelX, e.labelY, 1);
        break;
    case LabelKind::One:
        drawText(*Skyloftball::text, e.labelColor, u"1", e.labelX, e.labelY, 1);
        break;
    case LabelKind::Two:
        drawText(*Skyloftball::text, e.labelColor, u"2", e.labelX, e.labelY, 1);
        break;
    case LabelKind::None:
        break;
    }
}

void drawArrow(const DrawEntry& e)
{
    closeShapeRun();
    zid::Texture& texture = picture(shared().arrow, u"Arrow.png");
    zid::SpriteBatch& batch = *Skyloftball::canvas;
    batch.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
    batch.begin();
    if (const zid::Color* tint = colorOf(ColorRole::FrisbeeCol))
    {
        batch.setColor(*tint);
    }
    if (e.value == 0)
    {
        batch.draw(texture, e.x, e.y, 80, 75);
    }
    else
    {
        const zid::TextureRegion region(&texture);
        batch.draw(region, e.x, e.y, e.originX, e.originY, 80, 75, 1, 1, e.rotation);
    }
    batch.end();
}

void drawDuelBox(const DrawEntry& e, zid::ShapeRenderer& shapes)
{
    closeShapeRun();
    if (const zid::Color* fill = colorOf(ColorRole::FrisbeeCol))
    {
        shapes.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
        shapes.begin(ShapeType::Filled);
        shapes.setColor(*fill);
        shapes.rect(e.x, e.y, 145, 60);
        shapes.end();
    }
    drawText(*Skyloftball::text2, e.color, rules::duelText(e.value, e.outcome), e.textX, e.textY, 0.7f);
}

// Whether the first entry of the frame's own (no member's) among [from, to) is an end-zone line.
bool nextOwnEntryIsLine(const std::vector<DrawEntry>& list, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        if (list[i].owner == rules::NO_MEMBER)
        {
            return list[i].kind == DrawKind::Line;
        }
    }
    return false;
}

} // namespace

Skyloftball::TeamMember::TeamMember(rules::MemberId member_)
    : member(member_),
      body(std::make_unique<zid::ShapeRenderer>(
          std::make_unique<zid::ImmediateModeRenderer20>(BODY_VERTICES, false, true, 0, sharedProgram())))
{
    const rules::Member& m = matchModel.member(member);
    setPosition(m.x, m.y);
}

Skyloftball::TeamMember::~TeamMember()
{
    // A run left open on this body is forgotten, not ended: no GL call here.
    Shared& s = shared();
    if (body != nullptr && s.run == body.get())
    {
        s.run = nullptr;
    }
}

void Skyloftball::TeamMember::act(float)
{
    const rules::Member& m = matchModel.member(member);
    setPosition(m.x, m.y);
    if (body != nullptr)
    {
        for (const DrawEntry& e : matchModel.drawList())
        {
            if (e.owner == member)
            {
                drawInRun(e, *body);
            }
        }
    }
    if (!nextActorIsMember())
    {
        closeShapeRun();
    }
}

bool Skyloftball::TeamMember::nextActorIsMember() const
{
    zid::Group* group = getParent();
    if (group == nullptr)
    {
        return false;
    }
    const auto& children = group->getChildren();
    for (int32_t i = 0; i + 1 < children.size; ++i)
    {
        if (children.items[static_cast<size_t>(i)] == this)
        {
            return dynamic_cast<const TeamMember*>(children.items[static_cast<size_t>(i) + 1]) != nullptr;
        }
    }
    return false;
}

void Skyloftball::TeamMember::dispose()
{
    if (body != nullptr)
    {
        if (shared().run == body.get())
        {
            closeShapeRun();
        }
        body->dispose();
        body.reset();
    }
}

void Skyloftball::TeamMember::drawEntry(const DrawEntry& entry, zid::ShapeRenderer& shapes)
{
    drawInRun(entry, shapes);
    closeShapeRun();
}

void Skyloftball::TeamMember::drawInRun(const DrawEntry& entry, zid::ShapeRenderer& shapes)
{
    std::array<char16_t, 32> buffer{};
    switch (entry.kind)
    {
    case DrawKind::Member:
        drawMember(entry, shapes);
        break;
    case DrawKind::StallText:
        drawText(*Skyloftball::text, entry.color, decimal(buffer, u"Stall ", entry.value), entry.x, entry.y,
                 1);
        break;
    case DrawKind::Arrow:
        drawArrow(entry);
        break;
    case DrawKind::DuelBox:
        drawDuelBox(entry, shapes);
        break;
    case DrawKind::Clear:
        closeShapeRun();
        Skyloftball::clearScreen(Skyloftball::screenCol);
        break;
    case DrawKind::Line:
        drawLine(entry);
        break;
    case DrawKind::Text:
    case DrawKind::Clock:
        drawFrameText(entry);
        break;
    }
}

void Skyloftball::TeamMember::drawMatchFrame()
{
    drawFrameEntries(0, matchModel.drawList().size());
}

void Skyloftball::TeamMember::drawFrameEntries(size_t from, size_t to)
{
    closeShapeRun();
    auto& boxes = shared().boxes;
    const auto& list = matchModel.drawList();
    to = std::min(to, list.size());
    // Texts that follow one another share one begin and end of the canvas: their glyphs go out in
    // the same order with the same state, in one draw call a font page instead of one a text.
    zid::SpriteBatch& batch = *Skyloftball::canvas;
    bool textRun = false;
    for (size_t i = from; i < to; ++i)
    {
        const DrawEntry& e = list[i];
        if (e.owner != rules::NO_MEMBER)
        {
            continue;
        }
        const bool isText =
            e.kind == DrawKind::Text || e.kind == DrawKind::Clock || e.kind == DrawKind::StallText;
        if (isText && !textRun && !batch.isDrawing())
        {
            batch.begin();
            textRun = true;
        }
        else if (!isText && textRun)
        {
            batch.end();
            textRun = false;
        }
        if (boxes == nullptr)
        {
            // The duel boxes' renderer, made once for the run.
            boxes = std::make_unique<zid::ShapeRenderer>(std::make_unique<zid::ImmediateModeRenderer20>(
                zid::ShapeRenderer::MAX_VERTICES, false, true, 0, sharedProgram()));
        }
        drawInRun(e, *boxes);
        if (e.kind != DrawKind::Line || !nextOwnEntryIsLine(list, i + 1, to))
        {
            closeShapeRun();
        }
    }
    if (textRun)
    {
        batch.end();
    }
}

void Skyloftball::TeamMember::playSounds()
{
    for (const rules::SoundEntry& s : matchModel.sounds())
    {
        if (muted)
        {
            return;
        }
        playSound(s.event);
    }
}

void Skyloftball::TeamMember::playSound(rules::SoundEvent event)
{
    if (muted)
    {
        return;
    }
    auto& slot = shared().sounds[static_cast<size_t>(event)];
    if (slot == nullptr)
    {
        const std::string_view file = rules::soundFile(event);
        slot = zid::Zid::audio->newSound(*zid::Zid::files->internal(zid::fromUtf8(file)));
    }
    slot->play();
}

void Skyloftball::TeamMember::releaseShared()
{
    Shared& s = shared();
    s.run = nullptr;
    s.lastTextCache = nullptr;
    for (auto& sound : s.sounds)
    {
        if (sound != nullptr)
        {
            sound->dispose();
            sound.reset();
        }
    }
    if (s.boxes != nullptr)
    {
        s.boxes->dispose();
        s.boxes.reset();
    }
    for (auto* texture : {&s.mark, &s.arrow})
    {
        if (*texture != nullptr)
        {
            (*texture)->dispose();
            texture->reset();
        }
    }
    if (s.program != nullptr)
    {
        s.program->dispose();
        s.program.reset();
    }
}

} // namespace skyloftball
