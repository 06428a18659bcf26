// The game's sounds and music, synthesised from tones, noise and envelopes. Samples are floats
// in -1..1, mono; the effects and the music are Ogg Vorbis through libvorbisenc, the two player
// sounds 16-bit PCM WAV written byte by byte. Noise comes from one small generator with a fixed
// seed per sound, so every run gives the same samples.

#include "AssetFigures.hpp"
#include "Generators.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace gameassets
{
namespace
{

using Samples = std::vector<float>;

// Synthesises each entry of SOUNDS as mono float samples, levels it and writes it as Ogg Vorbis or
// WAV. writeSounds drives the path: synthesise picks a generator by file name, normalise scales
// the result and fades its ends, and encodeVorbis or encodeWav turns it into bytes for writeBytes.
// Since normalise sets the final level, the gains inside a generator matter only relative to each
// other and their sum may pass 1. Most generators shape their tones or noise with strike, and the
// music is a sum of short voices that addVoice mixes into one buffer.
constexpr double TAU = 2.0 * std::numbers::pi;

// A 32-bit linear congruential generator: white noise in -1..1.
class Noise
{
public:
    explicit Noise(uint32_t seed) : state(seed) {}
    float next()
    {
        // Unsigned overflow is the modulo 2^32 of the generator, so the sequence is the same on
        // every platform.
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits, which a float holds exactly and which vary better than the low
        // bits of such a generator. 0..16777215 divided by 8388608 and less 1 gives -1 up to just
        // below 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state;
};

double midiToHz(int note)
{
    // Note 69 is 440 Hz and twelve steps double the frequency: note 81 gives 880 Hz, note 72 about
    // 523 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// 0 at t = 0, rising to 1 over `attack` seconds, then falling exponentially with time constant
// `decay`.
float strike(double t, double attack, double decay)
{
    // Callers pass time relative to a note's start, so a note that has not begun yet adds nothing.
    if (t < 0)
    {
        return 0.0f;
    }
    // An attack of 0 means full level from the first sample and must not reach the division. The
    // decay runs during the attack as well, so the peak stays a little under 1: with attack 0.002
    // and decay 0.05 it is about 0.96.
    const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    return static_cast<float>(rise * std::exp(-t / decay));
}

// A short fade at both ends, so that no sound starts or stops with a click.
void fadeEnds(Samples& s, int32_t rate)
{
    // The ramp lasts 1/200 of a second, 110 samples at 22050 Hz. Capping it at half the length
    // keeps the two ramps from overlapping, and with fewer than two samples it is 0 and the loop
    // does not run.
    const size_t ramp = std::min(s.size() / 2, static_cast<size_t>(rate / 200));
    for (size_t i = 0; i < ramp; ++i)
    {
        // g is 0 for i = 0, so the very first and last samples become silent.
        const float g = static_cast<float>(i) / static_cast<float>(ramp);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

Samples catchSound(int32_t rate, int32_t frames)
{
    Samples s(static_cast<size_t>(frames));
    Noise noise(0xCA7C4);
    // The phase is summed sample by sample because the pitch changes; multiplying the current
    // pitch by t would bend it wrongly. It falls from 200 Hz towards 90 Hz.
    double phase = 0;
    for (int32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // A thump whose pitch drops, with a click of noise at its start.
        phase += TAU * (90.0 + 110.0 * std::exp(-t / 0.03)) / rate;
        s[static_cast<size_t>(i)] = 0.8f * strike(t, 0.002, 0.05) * static_cast<float>(std::sin(phase)) +
                                    0.4f * strike(t, 0.0, 0.006) * noise.next();
    }
    return s;
}

Samples tossSound(int32_t frames)
{
    Samples s(static_cast<size_t>(frames));
    Noise noise(0x7055);
    float low = 0;
    float lower = 0;
    for (int32_t i = 0; i < frames; ++i)
    {
        // Everything here depends on the fraction of the sound that has passed, so the sweep
        // stretches with the length and no sample rate is needed.
        const double u = static_cast<double>(i) / frames;
        // Noise through a low-pass whose corner sweeps up and back down: air rushing past.
        const float k = static_cast<float>(0.04 + 0.25 * std::sin(std::numbers::pi * u));
        // A one-pole low-pass: each step moves k of the way to the new noise value. k goes from
        // 0.04 at the ends to 0.29 in the middle, and a larger k lets higher frequencies through.
        low += k * (noise.next() - low);
        lower += k * (low - lower);
        const float envelope = static_cast<float>(std::pow(std::sin(std::numbers::pi * u), 2.0));
        // Taking off half of the second, slower filter thins out the lowest rumble. The squared
        // sine envelope brings both ends to zero.
        s[static_cast<size_t>(i)] = 2.2f * envelope * (low - 0.5f * lower);
    }
    return s;
}

Samples cheerSound(int32_t rate, int32_t frames)
{
    Samples s(static_cast<size_t>(frames));
    Noise noise(0xC4EE2);
    // A crowd: band-limited noise that swells and fades, and a few voices gliding upwards.
    float band1 = 0;
    float band2 = 0;
    struct Voice
    {
        // Seconds into the sound at which the voice enters; phase carries its oscillator from one
        // sample to the next.
        double start;
        double hz;
        double phase;
    };
    Voice voices[] = {{0.05, 520, 0}, {0.12, 610, 0}, {0.2, 700, 0},
                      {0.35, 560, 0}, {0.5, 660, 0},  {0.6, 480, 0}};
    for (int32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double total = static_cast<double>(frames) / rate;
        // Rises over the first 0.25 s and falls over the last 0.9 s. For the 2 s sound it stays at
        // 1 from 0.25 s to 1.1 s.
        const float swell = static_cast<float>(std::min(1.0, t / 0.25) * std::min(1.0, (total - t) / 0.9));
        band1 += 0.35f * (noise.next() - band1);
        band2 += 0.35f * (band1 - band2);
        // The difference of two low-passes in series leaves the band between them. The slow sine
        // moves its level between 0.6 and 1.0 about three times a second.
        const float murmur = (band1 - band2) * static_cast<float>(0.8 + 0.2 * std::sin(TAU * 3.1 * t));
        float sung = 0;
        // By reference, because each voice's phase must survive to the next sample.
        for (Voice& v : voices)
        {
            const double local = t - v.start;
            if (local < 0)
            {
                continue;
            }
            // Glides up by a quarter within 0.4 s, so 520 Hz ends at 650 Hz, with a vibrato of 1 %
            // either way.
            const double hz =
                v.hz * (1.0 + 0.25 * std::min(1.0, local / 0.4)) * (1.0 + 0.01 * std::sin(TAU * 5.5 * t));
            v.phase += TAU * hz / rate;
            sung += strike(local, 0.08, 0.5) *
                    static_cast<float>(std::sin(v.phase) + 0.3 * std::sin(2 * v.phase));
        }
        s[static_cast<size_t>(i)] = swell * (1.1f * murmur + 0.06f * sung);
    }
    return s;
}

// Tones one after another, each `length` seconds, with a soft attack and release.
Samples toneSequence(int32_t rate, int32_t frames, const std::vector<double>& hz, double length, bool bright)
{
    Samples s(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // The last tone takes all the time that is left. With two tones of 0.05 s in a 0.12 s
        // sound, the second lasts from 0.05 to 0.12 s. The list must not be empty, as size() - 1
        // would wrap around.
        const size_t step = std::min(hz.size() - 1, static_cast<size_t>(t / length));
        const double local = t - static_cast<double>(step) * length;
        const double p = TAU * hz[step] * t;
        const double wave = bright ? std::sin(p) + 0.35 * std::sin(3 * p) + 0.15 * std::sin(5 * p)
                                   : std::sin(p) + 0.2 * std::sin(2 * p);
        const bool last = step + 1 == hz.size();
        // The last tone dies away with a fixed 0.12 s time constant, the earlier ones with their
        // own length.
        s[static_cast<size_t>(i)] =
            0.5f * strike(local, 0.004, last ? 0.12 : length) * static_cast<float>(wave);
    }
    return s;
}

Samples successSound(int32_t rate, int32_t frames)
{
    Samples s(static_cast<size_t>(frames));
    const int notes[] = {72, 76, 79, 84};
    for (int32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        float sum = 0;
        for (int n = 0; n < 4; ++n)
        {
            // Each note of the arpeggio rings on under the next; triangle-like odd harmonics.
            const double local = t - 0.12 * n;
            // The phase runs on the common time t, not on local; with a constant pitch that only
            // shifts where in the wave the note begins. Notes enter at 0, 0.12, 0.24 and 0.36 s.
            const double p = TAU * midiToHz(notes[n]) * t;
            const double wave = std::sin(p) - std::sin(3 * p) / 9.0 + std::sin(5 * p) / 25.0;
            // strike returns 0 while local is negative, so notes still to come need no test of
            // their own. The final note rings longer.
            sum += strike(local, 0.005, n == 3 ? 0.3 : 0.18) * static_cast<float>(wave);
        }
        s[static_cast<size_t>(i)] = 0.35f * sum;
    }
    return s;
}

Samples failSound(int32_t rate, int32_t frames)
{
    Samples s(static_cast<size_t>(frames));
    double phase = 0;
    for (int32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // A falling, wobbling buzz.
        const double hz = (300.0 * std::exp(-t * 1.4) + 90.0) * (1.0 + 0.04 * std::sin(TAU * 7 * t));
        phase += TAU * hz / rate;
        double wave = 0;
        for (int h = 1; h <= 6; ++h)
        {
            // The first six harmonics at 1/h strength approximate a sawtooth. All are multiples of
            // one running phase, so they stay in step while the pitch falls.
            wave += std::sin(h * phase) / h;
        }
        s[static_cast<size_t>(i)] = 0.32f * strike(t, 0.01, 0.45) * static_cast<float>(wave);
    }
    return s;
}

// One tune: chords of one bar each, and a melody in eighths.
struct Note
{
    // A MIDI note number, converted by midiToHz when the note is played.
    int midi;
    int eighths;
};

// A major or minor triad, given by the MIDI number of its root; music places the pad and the bass
// in octaves around it.
struct Chord
{
    int root;
    bool minor;
};

// Chords and melody are read with the same bar index, so both lists need eight entries, and the
// lengths in each melody bar must add up to 8 eighths or the bar would leave a gap or run into the
// next.
struct Tune
{
    std::vector<Chord> chords;             // one per bar, 8 bars
    std::vector<std::vector<Note>> melody; // 8 bars of 8 eighths
};

// For example, the first bar holds 2 + 2 + 2 + 1 + 1 = 8 eighths over a C major chord.
const Tune TITLE{
    {{48, false}, {57, true}, {53, false}, {55, false}, {48, false}, {57, true}, {53, false}, {55, false}},
    {{{76, 2}, {79, 2}, {84, 2}, {79, 1}, {76, 1}},
     {{81, 3}, {79, 1}, {76, 2}, {72, 2}},
     {{77, 1}, {81, 1}, {84, 2}, {81, 2}, {77, 2}},
     {{79, 4}, {74, 2}, {71, 2}},
     {{84, 2}, {83, 1}, {81, 1}, {79, 2}, {76, 2}},
     {{81, 2}, {84, 2}, {88, 2}, {84, 2}},
     {{81, 2}, {79, 1}, {77, 1}, {76, 2}, {74, 2}},
     {{74, 2}, {71, 2}, {72, 4}}},
};

// The last bar is one note for all 8 eighths, two octaves above its chord's root.
const Tune ENDING{
    {{53, false}, {50, true}, {46, false}, {48, false}, {53, false}, {55, true}, {48, false}, {53, false}},
    {{{81, 4}, {84, 2}, {81, 2}},
     {{77, 3}, {76, 1}, {74, 4}},
     {{74, 2}, {77, 2}, {82, 2}, {81, 2}},
     {{79, 6}, {76, 2}},
     {{77, 2}, {81, 2}, {84, 2}, {89, 2}},
     {{86, 3}, {84, 1}, {82, 2}, {79, 2}},
     {{81, 2}, {79, 2}, {76, 2}, {79, 2}},
     {{77, 8}}},
};

// Adds `voice(t)` for t from `start` seconds on, for at most `length` seconds.
template <typename Voice> void addVoice(Samples& s, int32_t rate, double start, double length, Voice voice)
{
    const auto first = static_cast<int64_t>(start * rate);
    // Stops at the end of the buffer, so a voice that would ring past the piece is cut there and
    // never written outside it.
    const auto last = std::min(static_cast<int64_t>(s.size()), static_cast<int64_t>((start + length) * rate));
    for (int64_t i = std::max<int64_t>(first, 0); i < last; ++i)
    {
        // Adds to what is there, so voices may overlap and their order does not matter beyond
        // rounding. The start is rounded down to a whole sample, so the first t can be slightly
        // negative; strike gives 0 for that.
        s[static_cast<size_t>(i)] += voice(static_cast<double>(i) / rate - start);
    }
}

Samples music(const Tune& tune, const MusicTempo& tempo, int32_t rate, int32_t frames)
{
    Samples s(static_cast<size_t>(frames));
    const double beat = 60.0 / tempo.beatsPerMinute;
    const double bar = beat * BEATS_PER_BAR;
    const double eighth = beat / 2;
    // The end of the last whole bar, without the one-second tail that musicFrames adds. At tempo
    // 84 a bar lasts about 2.86 s, so 8 bars end near 22.86 s.
    const double end = bar * tempo.bars;
    for (int b = 0; b < tempo.bars; ++b)
    {
        // Bars beyond the eighth repeat the second half of the tune.
        const size_t index = static_cast<size_t>(b < 8 ? b : 4 + (b - 8) % 4);
        const double barStart = b * bar;
        const bool lastBar = b + 1 == tempo.bars;
        const Chord& chord = tune.chords[index];
        const int third = chord.minor ? 3 : 4;
        // The pad: the chord's triad a soft triangle-like tone for the whole bar (the last one rings
        // into the tail).
        for (int interval : {0, third, 7})
        {
            // The pad sits an octave above the written root: root 48 with a major third gives
            // notes 60, 64 and 67.
            const double hz = midiToHz(chord.root + 12 + interval);
            const double length = lastBar ? end + 1.0 - barStart : bar;
            addVoice(s, rate, barStart, length,
                     [hz, length](double t)
                     {
                         const double p = TAU * hz * t;
                         // Falls to zero over the last 0.08 s, so that the chord does not break
                         // off at the bar line.
                         const double release = std::min(1.0, (length - t) / 0.08);
                         return static_cast<float>(0.07 * std::min(1.0, t / 0.06) * release *
                                                   (std::sin(p) - std::sin(3 * p) / 9.0));
                     });
        }
        // The bass on beats one and three.
        for (int half = 0; half < 2; ++half)
        {
            // An octave below the root on beat one and the fifth above that on beat three: root 48
            // gives notes 36 and 43.
            const double hz = midiToHz(chord.root - 12 + (half == 1 ? 7 : 0));
            addVoice(s, rate, barStart + half * 2 * beat, 2 * beat,
                     [hz, beat](double t)
                     {
                         const double release = std::min(1.0, (2 * beat - t) / 0.05);
                         return 0.22f * strike(t, 0.01, 0.6) *
                                static_cast<float>(release * std::sin(TAU * hz * t));
                     });
        }
        // A soft kick on each beat.
        for (int k = 0; k < BEATS_PER_BAR; ++k)
        {
            addVoice(s, rate, barStart + k * beat, 0.2,
                     [](double t)
                     {
                         // The voice is given only t and keeps no running phase, so this is the
                         // pitch curve already integrated: it corresponds to 50 + 90 * exp(-t /
                         // 0.04) Hz, a drop from 140 Hz towards 50 Hz.
                         const double phase = TAU * (50.0 * t + 90.0 * 0.04 * (1.0 - std::exp(-t / 0.04)));
                         return 0.18f * strike(t, 0.002, 0.06) * static_cast<float>(std::sin(phase));
                     });
        }
        // The melody: a plucked tone with a little vibrato.
        double at = barStart;
        for (const Note& note : tune.melody[index])
        {
            const double hz = midiToHz(note.midi);
            // In the last bar each note rings one second longer, over the notes after it and into
            // the tail; at still advances by the written length.
            const double length = note.eighths * eighth + (lastBar ? 1.0 : 0.0);
            addVoice(s, rate, at, length,
                     [hz, length](double t)
                     {
                         // The vibrato shifts the phase by up to 0.15 radians five times a second
                         // and grows in over 0.3 s, so short notes stay almost steady.
                         const double p =
                             TAU * hz * t + 0.15 * std::sin(TAU * 5.0 * t) * std::min(1.0, t / 0.3);
                         const double release = std::min(1.0, (length - t) / 0.03);
                         return 0.26f * strike(t, 0.01, 0.45) *
                                static_cast<float>(release * (std::sin(p) + 0.25 * std::sin(2 * p)));
                     });
            at += note.eighths * eighth;
        }
    }
    return s;
}

// Turns a failed condition into the exception that main reports before it exits with 1.
void check(bool ok, const std::string& what)
{
    if (!ok)
    {
        throw std::runtime_error(what);
    }
}

// Encodes mono samples as one logical Ogg Vorbis stream with the given serial number.
std::vector<uint8_t> encodeVorbis(const Samples& samples, int32_t rate, float quality, int serial)
{
    // Each libvorbis object is set up from the one before it: the format first, then the analysis
    // state, then the block. The encoder must have accepted the format before the analysis state
    // is built on it.
    vorbis_info info;
    vorbis_info_init(&info);
    check(vorbis_encode_init_vbr(&info, 1, rate, quality) == 0, "the Vorbis encoder refused the format");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    std::vector<uint8_t> out;
    // The page points into memory owned by the stream, which later calls on the stream may reuse,
    // so its bytes are copied at once.
    auto writePage = [&out](const ogg_page& page)
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    // A Vorbis stream must open with these three packets in this order; a decoder cannot read the
    // audio without them.
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // The audio starts on a page of its own, as decoders expect.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        writePage(page);
    }

    constexpr size_t STEP = 1024;
    size_t position = 0;
    bool endOfStream = false;
    while (!endOfStream)
    {
        // Feeds the encoder in pieces: 2646 samples go in as 1024, 1024 and 598, and the next
        // round finds 0 left.
        const size_t count = std::min(STEP, samples.size() - position);
        if (count > 0)
        {
            // The buffer is asked for anew for each piece and filled before vorbis_analysis_wrote
            // reports how much of it is used. Only channel 0 exists, as the encoder was set up for
            // one.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            std::memcpy(buffer[0], samples.data() + position, count * sizeof(float));
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            position += count;
        }
        else
        {
            // Reporting 0 samples tells the encoder that the input has ended. It then marks its
            // last packet as the end of the stream, and without that the outer loop would not
            // finish. Empty input comes here in the first round.
            vorbis_analysis_wrote(&dsp, 0);
        }
        // A block comes out only when enough samples have gathered, so one piece may yield none or
        // several.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here, because the packets come from the bitrate layer below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                // Gives a page only once it is full or the stream ends, so packets usually wait in
                // the stream for a while.
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    writePage(page);
                    endOfStream = endOfStream || ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    // Released in the reverse order of set-up, since the later objects refer to the earlier ones.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

void appendLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Shifting gives the same byte order on any host: 22050 is 0x5622 and is stored as 22 56.
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

std::vector<uint8_t> quantise(const Samples& samples)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (float v : samples)
    {
        // Scaling by 32767 keeps both signs alike: 1 becomes 32767 and -1 becomes -32767. The
        // clamp keeps the cast within 16 bits.
        const auto q = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        appendLittleEndian(bytes, static_cast<uint16_t>(q), 2);
    }
    return bytes;
}

// RIFF/WAVE: a 16-byte "fmt " chunk of integer PCM and the "data" chunk.
std::vector<uint8_t> encodeWav(const Samples& samples, int32_t rate, int32_t channels)
{
    const std::vector<uint8_t> data = quantise(samples);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after this field: "WAVE", the two chunk headers, the 16
    // format bytes and the data. 19845 samples make 39690 data bytes and a size of 39726.
    appendLittleEndian(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLittleEndian(out, 16, 4);
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, static_cast<uint32_t>(channels), 2);
    appendLittleEndian(out, static_cast<uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame, then bits per sample. All three rest on 2-byte
    // samples and must change together with quantise; 22050 Hz mono gives 44100, 2 and 16.
    appendLittleEndian(out, static_cast<uint32_t>(rate * channels * 2), 4);
    appendLittleEndian(out, static_cast<uint32_t>(channels * 2), 2);
    appendLittleEndian(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    appendLittleEndian(out, static_cast<uint32_t>(data.size()), 4);
    // Two bytes per sample always make an even length, so the chunk needs no padding byte.
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Scales the samples so that the loudest stands at `peak`, and then fades the ends.
void normalise(Samples& s, int32_t rate, float peak)
{
    float loudest = 0;
    for (float v : s)
    {
        loudest = std::max(loudest, std::abs(v));
    }
    // Pure silence stays as it is instead of being divided by zero.
    if (loudest > 0)
    {
        for (float& v : s)
        {
            // A loudest sample of 2.0 and a peak of 0.85 scale everything by 0.425. Quiet sounds
            // are raised in the same way.
            v *= peak / loudest;
        }
    }
    fadeEnds(s, rate);
}

Samples synthesise(const SoundFigures& f)
{
    const std::string_view name = f.file;
    const int32_t rate = f.sampleRate;
    const int32_t frames = f.frames;
    if (name == "Catch.ogg")
    {
        return catchSound(rate, frames);
    }
    if (name == "Toss.ogg")
    {
        return tossSound(frames);
    }
    if (name == "Cheer.ogg")
    {
        return cheerSound(rate, frames);
    }
    if (name == "Selected.ogg")
    {
        // 880 Hz for 0.05 s, then 1318.5 Hz for the remaining 0.07 s.
        return toneSequence(rate, frames, {880.0, 1318.5}, 0.05, true);
    }
    if (name == "pause.ogg")
    {
        return toneSequence(rate, frames, {659.3, 440.0}, 0.12, false);
    }
    if (name == "Player Success.wav")
    {
        return successSound(rate, frames);
    }
    if (name == "Player Fail.wav")
    {
        return failSound(rate, frames);
    }
    // The tempo comes from the suffix in the file name. It must be the same entry whose
    // musicFrames gave the length in SOUNDS, or the piece would be cut short or end in silence.
    for (const MusicTempo& tempo : TEMPOS)
    {
        if (name == "Title Music " + std::string(tempo.suffix) + ".ogg")
        {
            return music(TITLE, tempo, rate, frames);
        }
        if (name == "End Part " + std::string(tempo.suffix) + ".ogg")
        {
            return music(ENDING, tempo, rate, frames);
        }
    }
    // Reached when SOUNDS names a file that has no generator here.
    throw std::runtime_error("no synthesis for " + std::string(name));
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode keeps bytes that look like line ends from being translated on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Writing to a stream that did not open fails too, so this one test covers both cases.
    check(static_cast<bool>(out), "cannot write " + path);
}

} // namespace

void writeSounds(const std::string& dir)
{
    // Counts up for every entry, WAV files included, so a stream's serial follows from its place
    // in SOUNDS: the eighth entry gets 0x5C10F707. Inserting an entry changes the bytes of the Ogg
    // files after it.
    int serial = 0x5C10F700;
    for (const SoundFigures& f : SOUNDS)
    {
        // The generators fill one channel and the Vorbis encoder is set up for one, so any other
        // figure is refused before work starts on that sound.
        check(f.channels == 1, std::string("mono only: ") + f.file);
        Samples samples = synthesise(f);
        normalise(samples, f.sampleRate, f.kind == SoundKind::Music ? 0.8f : 0.85f);
        const std::string path = dir + "/" + f.file;
        if (f.kind == SoundKind::Wave)
        {
            writeBytes(path, encodeWav(samples, f.sampleRate, f.channels));
        }
        else
        {
            // Low quality keeps the program small; these are short, simple sounds.
            writeBytes(path,
                       encodeVorbis(samples, f.sampleRate, f.kind == SoundKind::Music ? 0.0f : 0.2f, serial));
        }
        ++serial;
    }
}

} // namespace gameassets
