#include "Tools/SoundWriter/SoundWriter.h"

#include <cmath>

namespace
{
    void Put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }

    void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        Put16(out, v & 0xFFFF);
        Put16(out, v >> 16);
    }

    void PutTag(std::vector<uint8_t>& out, const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(tag[i]));
    }

    constexpr float kTwoPi = 6.28318530717958647692f;

    // A fixed linear congruential sequence in [-1, 1], so every build writes the same bytes.
    struct Noise
    {
        uint32_t state = 12345u;
        float Next()
        {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 23) - 1.0f;
        }
    };
}

std::vector<uint8_t> WriteWav16(const std::vector<float>& samples, int channels, int frequency)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(frequency));
    Put32(out, uint32_t(frequency * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : samples)
    {
        const float c = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s;
        Put16(out, uint32_t(uint16_t(int16_t(std::lround(c * 32767.0f)))));
    }
    return out;
}

std::vector<SynthSound> MakeGameSounds()
{
    const int rate = 22050;
    std::vector<SynthSound> sounds;
    Noise noise;

    // Impact: a low sine sweeping down under a burst of noise, decaying fast.
    {
        SynthSound s{"Impact", 1, rate, {}};
        const int n = rate * 3 / 10;
        float phase = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float t = float(i) / float(rate);
            phase += kTwoPi * (120.0f - 200.0f * t) / float(rate);
            const float envelope = std::exp(-t * 18.0f);
            s.samples.push_back(envelope * (0.35f * std::sin(phase) + 0.15f * noise.Next()));
        }
        sounds.push_back(std::move(s));
    }
    // Coin: two tones a fifth apart, the second after 80 ms.
    {
        SynthSound s{"Coin", 1, rate, {}};
        const int n = rate * 4 / 10;
        for (int i = 0; i < n; ++i)
        {
            const float t = float(i) / float(rate);
            const float f = t < 0.08f ? 988.0f : 1319.0f;
            const float local = t < 0.08f ? t : t - 0.08f;
            s.samples.push_back(0.5f * std::exp(-local * 8.0f) * std::sin(kTwoPi * f * t));
        }
        sounds.push_back(std::move(s));
    }
    // Launch: filtered noise rising and falling over half a second.
    {
        SynthSound s{"Launch", 1, rate, {}};
        const int n = rate / 2;
        float low = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float t = float(i) / float(n);
            low += 0.15f * (noise.Next() - low);
            s.samples.push_back(0.8f * std::sin(kTwoPi * 0.5f * t) * low);
        }
        sounds.push_back(std::move(s));
    }
    // Music: a four-second loop of plucked notes over a soft bass, each note fading out before the next, so
    // the loop joins without a click.
    {
        SynthSound s{"Music", 1, rate, {}};
        static const float kMelody[16] = {523.25f, 659.25f, 783.99f, 659.25f, 587.33f, 698.46f, 880.0f, 698.46f,
            523.25f, 659.25f, 783.99f, 1046.5f, 987.77f, 783.99f, 587.33f, 493.88f};
        static const float kBass[4] = {130.81f, 146.83f, 130.81f, 98.0f};
        const int noteLength = rate / 4;
        for (int note = 0; note < 16; ++note)
            for (int i = 0; i < noteLength; ++i)
            {
                const float t = float(i) / float(rate);
                const float fade = 1.0f - float(i) / float(noteLength);
                const float pluck = std::exp(-t * 9.0f) * fade * std::sin(kTwoPi * kMelody[note] * t);
                const float bassTime = float((note % 4) * noteLength + i) / float(rate);
                const float bassFade = std::sin(kTwoPi * 0.5f * bassTime);
                const float bass = 0.5f * std::fabs(bassFade) * std::sin(kTwoPi * kBass[note / 4] * bassTime);
                s.samples.push_back(0.22f * pluck + 0.12f * bass);
            }
        sounds.push_back(std::move(s));
    }
    return sounds;
}

std::vector<SoundResourceEntry> AppendSoundResources(const std::vector<SynthSound>& sounds, std::string& image)
{
    std::vector<SoundResourceEntry> entries;
    for (const SynthSound& sound : sounds)
    {
        // WAVs start on 16-byte boundaries, as resource data does.
        while (image.size() % 16 != 0)
            image.push_back('\0');
        const std::vector<uint8_t> wav = WriteWav16(sound.samples, sound.channels, sound.frequency);
        entries.push_back(SoundResourceEntry{uint64_t(image.size()), uint64_t(wav.size())});
        image.append(wav.begin(), wav.end());
    }
    return entries;
}
