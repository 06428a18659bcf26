#pragma once

// The figures the game-asset generator promises: the size of each picture and the sample format
// and length of each sound and piece of music. The generator draws and synthesises to these
// figures, and the tests hold the decoded files to them rather than to the files' own headers.

#include <cstdint>

namespace gameassets
{

struct PictureFigures
{
    const char* file;
    int32_t width;
    int32_t height;
};

// Every picture is RGBA PNG except "Button.bmp", an opaque 24-bit BMP.
inline constexpr PictureFigures PICTURES[] = {
    {"Arrow.png", 80, 75},    {"Button.bmp", 190, 55}, {"Button2.png", 370, 175}, {"cursor.png", 100, 70},
    {"MyLogo.png", 180, 130}, {"ex.png", 32, 39},      {"trophy.png", 57, 64},    {"UnknownUser.png", 64, 64},
};

enum class SoundKind
{
    Effect, // a short Ogg Vorbis sound, loaded whole
    Wave,   // 16-bit PCM WAV, loaded whole
    Music,  // streamed Ogg Vorbis
};

struct SoundFigures
{
    const char* file;
    SoundKind kind;
    int32_t sampleRate;
    int32_t channels;
    int32_t frames;
};

inline constexpr int32_t EFFECT_RATE = 22050;
inline constexpr int32_t MUSIC_RATE = 22050;

// One tune at three tempos; the bar counts keep every piece between 15 and 30 seconds.
struct MusicTempo
{
    const char* suffix;
    int32_t beatsPerMinute;
    int32_t bars;
};
inline constexpr MusicTempo TEMPOS[] = {{"Slow", 84, 8}, {"Medium", 112, 8}, {"Fast", 140, 12}};
inline constexpr int32_t BEATS_PER_BAR = 4;

// Frames of a piece: whole bars plus a one-second tail in which the last chord dies away.
constexpr int32_t musicFrames(const MusicTempo& tempo)
{
    return tempo.bars * BEATS_PER_BAR * 60 * MUSIC_RATE / tempo.beatsPerMinute + MUSIC_RATE;
}

inline constexpr SoundFigures SOUNDS[] = {
    {"Catch.ogg", SoundKind::Effect, EFFECT_RATE, 1, EFFECT_RATE * 18 / 100},
    {"Toss.ogg", SoundKind::Effect, EFFECT_RATE, 1, EFFECT_RATE * 40 / 100},
    {"Cheer.ogg", SoundKind::Effect, EFFECT_RATE, 1, EFFECT_RATE * 2},
    {"Selected.ogg", SoundKind::Effect, EFFECT_RATE, 1, EFFECT_RATE * 12 / 100},
    {"pause.ogg", SoundKind::Effect, EFFECT_RATE, 1, EFFECT_RATE * 30 / 100},
    {"Player Success.wav", SoundKind::Wave, EFFECT_RATE, 1, EFFECT_RATE * 9 / 10},
    {"Player Fail.wav", SoundKind::Wave, EFFECT_RATE, 1, EFFECT_RATE * 9 / 10},
    {"Title Music Slow.ogg", SoundKind::Music, MUSIC_RATE, 1, musicFrames(TEMPOS[0])},
    {"Title Music Medium.ogg", SoundKind::Music, MUSIC_RATE, 1, musicFrames(TEMPOS[1])},
    {"Title Music Fast.ogg", SoundKind::Music, MUSIC_RATE, 1, musicFrames(TEMPOS[2])},
    {"End Part Slow.ogg", SoundKind::Music, MUSIC_RATE, 1, musicFrames(TEMPOS[0])},
    {"End Part Medium.ogg", SoundKind::Music, MUSIC_RATE, 1, musicFrames(TEMPOS[1])},
    {"End Part Fast.ogg", SoundKind::Music, MUSIC_RATE, 1, musicFrames(TEMPOS[2])},
};

} // namespace gameassets
