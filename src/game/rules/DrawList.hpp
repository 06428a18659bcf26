#pragma once

// The output of one step besides the state: what to draw and what to play. The rules record every
// drawing call with its arguments and name colours and pictures by their role; the view resolves
// the roles to the game's colours and textures and draws the entries in order. Each entry carries
// the member whose act made it, or NO_MEMBER for the match frame (stall text, arrow, duel boxes).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace skyloftball::rules
{

using MemberId = int32_t;
inline constexpr MemberId NO_MEMBER = -1;

// Colours by role: the player's colours and the frisbee colour of the game's state, and the
// three fixed colours of the stall count, and black for the result button's label.
enum class ColorRole : uint8_t
{
    Col,
    Col2,
    Col3,
    Col4,
    FrisbeeCol,
    Green,
    Yellow,
    Maroon,
    Black,
};

// Pictures by role: player 1's and player 2's picture.
enum class PictureRole : uint8_t
{
    None,
    Img,
    Img2,
};

enum class DrawKind : uint8_t
{
    // A member's `begin`: disc, holder marks, picture, interception mark and label.
    Member,
    // "Stall " and the count, above the holder.
    StallText,
    // The duel's arrow, one of eight placements.
    Arrow,
    // One duel box with its text.
    DuelBox,
    // The match frame: the screen cleared to `screenCol`.
    Clear,
    // An end-zone line from (x, y) to (x2, y2) in `color`, drawn with the game stage's camera.
    Line,
    // A text of the frame at (x, y) in `color`: `text`, then `value` in decimal when hasValue,
    // or a player's name (`name`), with font cache `font` at `scale`.
    Text,
    // A level's clock at (x, y) in `color`: `value` frames as minutes, a colon and two-digit
    // seconds, with font cache `font` at `scale`.
    Clock,
};

// The font cache a frame text is drawn with: the stall cache `text`, the score cache `text2`, or
// the default-font cache of the result button's label.
enum class FontRole : uint8_t
{
    Text,
    Text2,
    MainMenuButtonText,
};

// The name a frame text shows, resolved by the view from the game state.
enum class NameRole : uint8_t
{
    None,
    Host,
    Guest,
};

// The label a member carries under its `begin`.
enum class LabelKind : uint8_t
{
    None,
    // A number (the player's health, a target's or shield's health) at (labelX, labelY).
    Number,
    // The texts "1" and "2" of the two humans.
    One,
    Two,
};

// The text of a duel box.
enum class DuelOutcome : uint8_t
{
    Succeeds,
    Blocks,
    Fails,
};

// One drawing call. Fields that a kind does not use keep their defaults.
struct DrawEntry
{
    DrawKind kind = DrawKind::Member;
    MemberId owner = NO_MEMBER;

    // Member: the arguments of `begin` and the member's position when it drew.
    float x = 0;
    float y = 0;
    ColorRole color = ColorRole::Col;
    PictureRole picture = PictureRole::None;
    bool holding = false;
    bool facingRight = false;
    float radius = 0;
    // Holder marks, as drawn in this call: 1 to 3 rings (0 when not holding); the held frisbee
    // lies at (x + 30, y) facing right, else (x - 30, y).
    int8_t rings = 0;
    // The interception mark "ex.png" over the picture's rectangle.
    bool mark = false;
    // A shield's extra ring of radius + 30, in the member's colour.
    bool shieldRing = false;
    LabelKind label = LabelKind::None;
    ColorRole labelColor = ColorRole::Col3;
    int32_t labelValue = 0;
    float labelX = 0;
    float labelY = 0;

    // StallText: the count (x, y and color above). Arrow: the arrow's index. DuelBox: the team.
    int32_t value = 0;
    // Arrow: rotation origin and rotation in degrees counter-clockwise (arrow 0 is unrotated).
    float originX = 0;
    float originY = 0;
    float rotation = 0;
    // DuelBox: the box (x, y, 145 by 60 in `frisbeeCol`) and its text at (textX, textY) in
    // `color`.
    DuelOutcome outcome = DuelOutcome::Succeeds;
    float textX = 0;
    float textY = 0;

    // Line: the other end.
    float x2 = 0;
    float y2 = 0;
    // Text: a literal of the game (static storage), the number after it, the font and scale.
    std::u16string_view text;
    bool hasValue = false;
    NameRole name = NameRole::None;
    FontRole font = FontRole::Text;
    float scale = 1;
    // Text: the most width the text may take (0: no limit); a label over a result button gets the
    // room left of the button's right edge, and is drawn smaller when wider at `scale`.
    float fitWidth = 0;
    // Text: drawn on from the text entry before it in the list (its x is then unused), so that
    // pieces of one line in different colours read with the font's own letter spacing; a word
    // that follows another begins with its space.
    bool follows = false;

    bool operator==(const DrawEntry&) const = default;
};

// Sounds the rules ask for; the view plays each once unless the game is muted, the match server
// names them in its snapshots.
enum class SoundEvent : uint8_t
{
    Catch,
    Cheer,
    Toss,
    Success,
    Fail,
    // "pause.ogg" as a local match's pause menu opens.
    Pause,
};

// One past the last event: the size of a table indexed by event.
inline constexpr size_t SOUND_EVENT_COUNT = static_cast<size_t>(SoundEvent::Pause) + 1;

struct SoundEntry
{
    SoundEvent event = SoundEvent::Catch;
    MemberId owner = NO_MEMBER;

    bool operator==(const SoundEntry&) const = default;
};

// The clock text of `frames` (60 a second) into `out`: minutes, a colon, two-digit seconds
// ("7:00", "6:05"); a negative count reads as 0:00.
std::u16string_view clockText(int32_t frames, std::array<char16_t, 16>& out) noexcept;

// The decimal digits of `value` (1 for any value below 10): the big numbers over the field grow
// to the left by one glyph a digit.
int digitCount(int value) noexcept;

// "Catch.ogg", "Cheer.ogg", "Toss.ogg", "Player Success.wav", "Player Fail.wav".
std::string_view soundFile(SoundEvent event) noexcept;
// The event name of a snapshot: "catch", "cheer", "toss", "success", "fail".
std::string_view soundEventName(SoundEvent event) noexcept;
// "PLAYER 1\nSUCCEEDS" and the rest: team is 1 or 2.
std::u16string_view duelText(int team, DuelOutcome outcome) noexcept;

} // namespace skyloftball::rules
