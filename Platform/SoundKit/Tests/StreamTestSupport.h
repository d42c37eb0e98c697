// Clip bytes played as a stream through file callbacks over memory, as a download would give them:
// reads past the bytes that have "arrived" answer FMOD_ERR_NOTREADY.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"

namespace stream_test
{
    struct MemoryFile
    {
        const std::vector<uint8_t>* bytes = nullptr;
        uint32_t arrived = 0;
        uint32_t position = 0;
    };

    inline FMOD_RESULT Open(const char*, int32_t, uint32_t* size, void** handle, void** userData)
    {
        MemoryFile* file = static_cast<MemoryFile*>(*userData);
        *size = uint32_t(file->bytes->size());
        *handle = file;
        return FMOD_OK;
    }
    inline FMOD_RESULT Close(void*, void*)
    {
        return FMOD_OK;
    }
    inline FMOD_RESULT Read(void* handle, void* buffer, uint32_t size, uint32_t* got, void*)
    {
        MemoryFile& file = *static_cast<MemoryFile*>(handle);
        *got = 0;
        if (file.position >= file.bytes->size())
            return FMOD_ERR_FILE_EOF;
        if (file.position >= file.arrived)
            return FMOD_ERR_NOTREADY;
        *got = std::min(size, file.arrived - file.position);
        memcpy(buffer, file.bytes->data() + file.position, *got);
        file.position += *got;
        return FMOD_OK;
    }
    inline FMOD_RESULT Seek(void* handle, uint32_t position, void*)
    {
        MemoryFile& file = *static_cast<MemoryFile*>(handle);
        if (position > file.arrived)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        file.position = position;
        return FMOD_OK;
    }

    // Opens the file as a stream of the system; the createSound result.
    inline FMOD_RESULT OpenStream(FMOD::System* system, MemoryFile& file, FMOD::Sound** sound)
    {
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = sizeof(ex);
        ex.useropen = &Open;
        ex.userclose = &Close;
        ex.userread = &Read;
        ex.userseek = &Seek;
        ex.fileuserdata = &file;
        return system->createSound("memory", FMOD_CREATESTREAM | FMOD_2D | FMOD_LOOP_OFF, &ex, sound);
    }

    // Blocks of `block` output frames (at 48 kHz) that playing the whole sound takes, and two more.
    inline double BlocksToEnd(FMOD::Sound* sound, uint32_t block)
    {
        uint32_t frames = 0;
        float frequency = 0.0f;
        if (sound->getLength(&frames, FMOD_TIMEUNIT_PCM) != FMOD_OK ||
            sound->getDefaults(&frequency, nullptr, nullptr, nullptr) != FMOD_OK || frequency <= 0.0f)
            return 2.0;
        return double(frames) * 48000.0 / frequency / block + 2.0;
    }

    // Plays a sound in blocks of `block` frames until it ends or the blocks run out; the left side
    // of what was heard (empty when it would not play).
    inline std::vector<float> PlayToEnd(FMOD::System* system, FMOD::Sound* sound, uint32_t block, int blocks)
    {
        std::vector<float> heard;
        FMOD::Channel* channel = nullptr;
        if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) != FMOD_OK)
            return heard;
        std::vector<float> stereo(size_t(block) * 2);
        for (int i = 0; i < blocks; ++i)
        {
            system->MixOutput(stereo.data(), block);
            for (uint32_t k = 0; k < block; ++k)
                heard.push_back(stereo[size_t(k) * 2]);
            system->update();
            bool playing = false;
            if (channel->isPlaying(&playing) != FMOD_OK || !playing)
                break;
        }
        return heard;
    }

    // Frames of stereo at a rate: 440 Hz on the left, 660 Hz at half the level on the right.
    inline std::vector<float> StereoTone(uint32_t frames, int rate)
    {
        std::vector<float> samples(size_t(frames) * 2);
        for (uint32_t i = 0; i < frames; ++i)
        {
            const double t = double(i) / rate;
            samples[size_t(i) * 2] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * t));
            samples[size_t(i) * 2 + 1] = float(0.25 * std::sin(2.0 * M_PI * 660.0 * t));
        }
        return samples;
    }

    // A 2D sound, not looping, opened from bytes in memory with a suggested type.
    inline FMOD_RESULT OpenInMemory(FMOD::System* system, const std::vector<uint8_t>& bytes, FMOD_MODE mode,
        int32_t type, FMOD::Sound** sound)
    {
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.length = uint32_t(bytes.size());
        ex.suggestedsoundtype = type;
        *sound = nullptr;
        return system->createSound(reinterpret_cast<const char*>(bytes.data()),
            mode | FMOD_OPENMEMORY | FMOD_2D | FMOD_LOOP_OFF, &ex, sound);
    }
}
