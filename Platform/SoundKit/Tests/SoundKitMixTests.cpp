#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/WavTestData.h"

namespace
{
    FMOD_RESULT NegateLeft(FMOD_DSP_STATE*, float* in, float* out, uint32_t length, int32_t, int32_t)
    {
        for (uint32_t i = 0; i < length; ++i)
        {
            out[i * 2] = -in[i * 2];
            out[i * 2 + 1] = in[i * 2 + 1];
        }
        return FMOD_OK;
    }

    struct SiblingFilter
    {
        FMOD_DSP_TYPE type;
        float cutoff;
    };

    struct SiblingGroup
    {
        std::vector<SiblingFilter> filters;
        bool custom;  // a custom DSP after the filters
        float volume;
        bool mute;
        uint16_t channels;  // of its sound
        uint32_t rate;      // of its sound
    };

    // Sibling groups with filters at the head of their effects, under a parent with its own filter;
    // each child plays one looping sine. With `split`, every child also holds an empty group, which
    // mixes nothing but keeps the child out of the mixer's batches of siblings.
    std::vector<float> MixSiblings(const std::vector<SiblingGroup>& children, bool split,
        const std::vector<uint32_t>& blocks)
    {
        FMOD::System* system = nullptr;
        EXPECT_EQ(FMOD::System_Create(&system), FMOD_OK);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        EXPECT_EQ(system->init(32, 0, nullptr), FMOD_OK);
        FMOD::ChannelGroup* parent = nullptr;
        system->createChannelGroup("parent", &parent);
        FMOD::DSP* parentFilter = nullptr;
        system->createDSPByType(FMOD_DSP_TYPE_HIGHPASS, &parentFilter);
        parentFilter->setParameter(0, 40.0f);
        parent->addDSP(parentFilter, nullptr);
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &NegateLeft;
        std::vector<std::vector<uint8_t>> files;
        for (size_t i = 0; i < children.size(); ++i)
        {
            const SiblingGroup& c = children[i];
            FMOD::ChannelGroup* group = nullptr;
            system->createChannelGroup("child", &group);
            parent->addGroup(group);
            if (split)
            {
                FMOD::ChannelGroup* empty = nullptr;
                system->createChannelGroup("empty", &empty);
                group->addGroup(empty);
            }
            for (const SiblingFilter& stage : c.filters)
            {
                FMOD::DSP* filter = nullptr;
                system->createDSPByType(stage.type, &filter);
                filter->setParameter(0, stage.cutoff);
                group->addDSP(filter, nullptr);
            }
            if (c.custom)
            {
                FMOD::DSP* dsp = nullptr;
                system->createDSP(&description, &dsp);
                group->addDSP(dsp, nullptr);
            }
            group->setVolume(c.volume);
            group->setMute(c.mute);
            std::vector<int16_t> sine = wav_test::Sine16(220.0 + 97.0 * double(i), c.rate, c.rate / 2, 0.6);
            if (c.channels == 2)
            {
                std::vector<int16_t> stereo;
                for (size_t k = 0; k < sine.size(); ++k)
                    stereo.insert(stereo.end(), {sine[k], int16_t(sine[(k * 3) % sine.size()] / 2)});
                sine = stereo;
            }
            files.push_back(wav_test::Wav(wav_test::Pcm16(sine), c.channels, c.rate, 16));
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.length = uint32_t(files.back().size());
            FMOD::Sound* sound = nullptr;
            system->createSound(reinterpret_cast<const char*>(files.back().data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL,
                &ex, &sound);
            FMOD::Channel* channel = nullptr;
            system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
            channel->setChannelGroup(group);
            channel->setPan(float(i % 3) * 0.5f - 0.5f);
            channel->setPaused(false);
        }
        std::vector<float> mixed;
        for (uint32_t frames : blocks)
        {
            std::vector<float> out(size_t(frames) * 2);
            EXPECT_EQ(system->MixOutput(out.data(), frames), FMOD_OK);
            mixed.insert(mixed.end(), out.begin(), out.end());
        }
        system->release();
        return mixed;
    }
}

// Siblings mixed in a batch (their head filters run side by side) sound the same to the bit as
// siblings mixed one after another, across blocks (the filters' memory), for each kind of run of
// siblings: pairs of filters in either order, a single filter, an odd count, effects after the
// filters, muted and scaled groups, stereo and resampled sounds.
TEST(SoundKitMix, SiblingGroupsMixedInABatchMatchThemMixedOneByOne)
{
    const SiblingFilter low1k = {FMOD_DSP_TYPE_LOWPASS, 1000.0f}, high3k = {FMOD_DSP_TYPE_HIGHPASS, 3000.0f};
    const SiblingFilter high500 = {FMOD_DSP_TYPE_HIGHPASS, 500.0f}, low8k = {FMOD_DSP_TYPE_LOWPASS, 8000.0f};
    const std::vector<SiblingGroup> children = {
        {{low1k, high3k}, false, 1.0f, false, 1, 48000},
        {{high500, low8k}, false, 0.7f, false, 1, 44100},
        {{low8k, high500}, true, 1.0f, false, 2, 48000},
        {{low1k, high500}, false, 0.5f, true, 1, 48000},
        {{high3k, low1k}, false, 1.3f, false, 2, 22050},
        {{low1k}, false, 1.0f, false, 1, 48000},
        {{high3k}, true, 0.9f, false, 1, 48000},
        {{low8k, high3k}, false, 1.0f, false, 1, 48000},
    };
    const std::vector<uint32_t> blocks = {1024, 1024, 300, 1024, 7};
    const std::vector<float> batched = MixSiblings(children, false, blocks);
    const std::vector<float> apart = MixSiblings(children, true, blocks);
    ASSERT_EQ(batched.size(), apart.size());
    EXPECT_EQ(std::memcmp(batched.data(), apart.data(), batched.size() * sizeof(float)), 0);
    float loudest = 0.0f;
    for (float v : batched)
        loudest = v > loudest ? v : loudest;
    EXPECT_GT(loudest, 0.01f);  // the groups sound
}
