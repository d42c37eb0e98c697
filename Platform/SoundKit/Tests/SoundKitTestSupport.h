// The sound kit tests' fixture: a kit system on a chosen output, sounds made from bytes in memory, and a DSP
// read callback that halves and swaps two channels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"

namespace SoundKitTests
{
    class SoundKitTest : public ::testing::Test
    {
    protected:
        void Init(FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_NOSOUND, const char* path = nullptr, int channels = 32)
        {
            ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
            ASSERT_EQ(system->setOutput(output), FMOD_OK);
            ASSERT_EQ(system->init(channels, 0, const_cast<char*>(path)), FMOD_OK);
        }
        void TearDown() override
        {
            if (system)
                system->release();
        }
        FMOD::Sound* FromMemory(const std::vector<uint8_t>& bytes, FMOD_MODE mode = FMOD_DEFAULT)
        {
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.length = uint32_t(bytes.size());
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(
                system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &ex, &sound),
                FMOD_OK);
            return sound;
        }
        FMOD::System* system = nullptr;
    };

    inline FMOD_RESULT HalveAndSwap(FMOD_DSP_STATE*, float* in, float* out, uint32_t length, int32_t, int32_t)
    {
        for (uint32_t i = 0; i < length; ++i)
        {
            out[i * 2] = in[i * 2 + 1] * 0.5f;
            out[i * 2 + 1] = in[i * 2] * 0.5f;
        }
        return FMOD_OK;
    }
}
