// Test clips: RIFF WAV bytes written field by field, independently of the kit's reader.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wav_test
{
    // Appends the low 16 bits, low byte first; the casts drop whatever lies above, so 0x1234
    // becomes 34 12.
    inline void Put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    inline void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        // The low half goes first to keep the whole value little-endian: 0x00010002 becomes 02 00
        // 01 00.
        Put16(out, v & 0xFFFF);
        Put16(out, v >> 16);
    }
    inline void PutTag(std::vector<uint8_t>& out, const char* tag)
    {
        // Reads exactly four characters and no terminator, so a shorter name needs its padding
        // space, as in "fmt ".
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(tag[i]));
    }

    // A WAV file around raw sample bytes; formatTag 1 is PCM, 3 float.
    inline std::vector<uint8_t> Wav(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t rate,
        uint16_t bits, uint16_t formatTag = 1)
    {
        std::vector<uint8_t> out;
        PutTag(out, "RIFF");
        // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, so 100
        // sample bytes give 136 in a 144-byte file.
        Put32(out, uint32_t(36 + samples.size()));
        PutTag(out, "WAVE");
        PutTag(out, "fmt ");
        Put32(out, 16);
        Put16(out, formatTag);
        Put16(out, channels);
        Put32(out, rate);
        // Bytes per second: 44100 Hz stereo at 16 bits gives 176400, and the frame size after it
        // is 4.
        Put32(out, rate * channels * bits / 8);
        Put16(out, uint16_t(channels * bits / 8));
        Put16(out, bits);
        PutTag(out, "data");
        Put32(out, uint32_t(samples.size()));
        for (uint8_t b : samples)
            out.push_back(b);
        return out;
    }

    inline std::vector<uint8_t> Pcm16(const std::vector<int16_t>& values)
    {
        std::vector<uint8_t> out;
        for (int16_t v : values)
            Put16(out, uint16_t(v));
        return out;
    }

    // frames of a 16-bit mono sine.
    inline std::vector<int16_t> Sine16(double frequency, double rate, uint32_t frames, double amplitude)
    {
        std::vector<int16_t> values(frames);
        // Scaling by 32767 keeps an amplitude of 1.0 within int16_t at both peaks.
        for (uint32_t i = 0; i < frames; ++i)
            values[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / rate)));
        return values;
    }
}
