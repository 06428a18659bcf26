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
#include "scene/Stage.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <charconv>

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
// tournament disc's third ring) at about 52 line vertices, so 512 leaves room, and a match's
// fifteen bodies are made without stalling a frame (the full budget of a shape renderer would
// allocate and upload ten times as much for each).
constexpr int32_t BODY_VERTICES = 512;

// What the members share; made at first use.
struct Shared
{
    std::unique_ptr<zid::ShaderProgram> program;
    std::unique_ptr<zid::Texture> mark;
    std::unique_ptr<zid::Texture> arrow;
    std::unique_ptr<zid::ShapeRenderer> boxes;
    std::array<std::unique_ptr<zid::Sound>, rules::SOUND_EVENT_COUNT> sounds;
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
    const zid::Color* color = colorOf(role);
    if (color == nullptr)
    {
        return;
    }
    cache.setColor(*color);
    Skyloftball::outputText(cache, s, x, y, scale, fitWidth);
}

// An end-zone line with its own renderer, in the game stage's camera.
void drawLine(const DrawEntry& e)
{
    zid::ShapeRenderer* shapes =
        e.color == ColorRole::Col ? Skyloftball::lineShape1.get() : Skyloftball::lineShape2.get();
    const zid::Color* color = colorOf(e.color);
    if (shapes == nullptr || color == nullptr || Skyloftball::screen2 == nullptr)
    {
        return;
    }
    shapes->setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
    shapes->begin(ShapeType::Line);
    shapes->setColor(*color);
    shapes->line(e.x, e.y, e.x2, e.y2, *color, *color);
    shapes->end();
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
    if (e.kind == DrawKind::Clock)
    {
        std::array<char16_t, 16> clock{};
        drawText(*cache, e.color, rules::clockText(e.value, clock), e.x, e.y, e.scale);
        return;
    }
    if (e.name != NameRole::None)
    {
        // The host's name is `name` on the host and `opponent` on the guest.
        const bool own = (e.name == NameRole::Host) == Skyloftball::matchHost.load();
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
        drawText(*cache, e.color, e.text, e.x, e.y, e.scale, e.fitWidth);
        return;
    }
    std::array<char16_t, 64> buffer{};
    drawText(*cache, e.color, decimal(buffer, e.text, e.value), e.x, e.y, e.scale);
}

void drawPicture(zid::Texture& texture, const DrawEntry& e)
{
    zid::SpriteBatch& batch = *Skyloftball::canvas;
    batch.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
    batch.begin();
    batch.setColor(zid::Color::WHITE);
    batch.draw(texture, e.x - 16, e.y - 20, e.radius + 7, e.radius + 14);
    batch.end();
}

void drawMember(const DrawEntry& e, zid::ShapeRenderer& body)
{
    const zid::Color* color = colorOf(e.color);
    body.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
    if (color != nullptr)
    {
        body.begin(ShapeType::Filled);
        body.setColor(*color);
        body.circle(e.x, e.y, e.radius);
        body.end();
    }
    if (e.holding)
    {
        if (color != nullptr)
        {
            body.begin(ShapeType::Line);
            for (int ring = 1; ring <= e.rings; ++ring)
            {
                body.circle(e.x, e.y, e.radius + 10.0f * static_cast<float>(ring));
            }
            body.end();
        }
        if (const zid::Color* frisbee = colorOf(ColorRole::FrisbeeCol))
        {
            body.begin(ShapeType::Filled);
            body.setColor(*frisbee);
            body.circle(e.facingRight ? e.x + 30 : e.x - 30, e.y, 13);
            body.end();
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
        body.begin(ShapeType::Line);
        body.setColor(*color);
        body.circle(e.x, e.y, e.radius + 30);
        body.end();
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

} // namespace

Skyloftball::TeamMember::TeamMember(rules::MemberId member_)
    : member(member_),
      body(std::make_unique<zid::ShapeRenderer>(
          std::make_unique<zid::ImmediateModeRenderer20>(BODY_VERTICES, false, true, 0, sharedProgram())))
{
    const rules::Member& m = matchModel.member(member);
    setPosition(m.x, m.y);
}

Skyloftball::TeamMember::~TeamMember() = default;

void Skyloftball::TeamMember::act(float)
{
    const rules::Member& m = matchModel.member(member);
    setPosition(m.x, m.y);
    if (body == nullptr)
    {
        return;
    }
    for (const DrawEntry& e : matchModel.drawList())
    {
        if (e.owner == member)
        {
            drawEntry(e, *body);
        }
    }
}

void Skyloftball::TeamMember::dispose()
{
    if (body != nullptr)
    {
        body->dispose();
        body.reset();
    }
}

void Skyloftball::TeamMember::drawEntry(const DrawEntry& entry, zid::ShapeRenderer& shapes)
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
    auto& boxes = shared().boxes;
    const auto& list = matchModel.drawList();
    to = std::min(to, list.size());
    for (size_t i = from; i < to; ++i)
    {
        const DrawEntry& e = list[i];
        if (e.owner != rules::NO_MEMBER)
        {
            continue;
        }
        if (boxes == nullptr)
        {
            // The duel boxes' renderer, made once for the run.
            boxes = std::make_unique<zid::ShapeRenderer>(std::make_unique<zid::ImmediateModeRenderer20>(
                zid::ShapeRenderer::MAX_VERTICES, false, true, 0, sharedProgram()));
        }
        drawEntry(e, *boxes);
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
