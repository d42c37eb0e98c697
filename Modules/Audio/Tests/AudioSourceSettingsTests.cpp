// The audio source's stored settings (transfer, old data, consistency), its parameter cache
// (curves, rolloff, reverb mix, Doppler, listener) and the clip's stored fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/AnimationCurveTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // A source as data of version 2 held it: curves keyed by distance.
    class AudioSourceVersion2 : public Object
    {
        LUDEX_DECLARE_OBJECT(AudioSourceVersion2, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        AudioSourceVersion2(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        // The tests leave this at its default, and the conversion divides key times by it: 250 /
        // 500 = 0.5.
        float maxDistance = 500.0f;
        AnimationCurve rolloff;
    };

    template<class TransferFunction>
    void AudioSourceVersion2::Transfer(TransferFunction& transfer)
    {
        // The version goes into the root node of the generated type tree, and that is how the
        // reading source learns that the curve still needs converting.
        transfer.SetVersion(2);
        // The stored names form the layout the converting read works from, so changing one here
        // would stop this object from standing for old source data.
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
    }

    LUDEX_IMPLEMENT_CLASS(AudioSourceVersion2, Object, 930712, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioSourceVersion2)
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioSourceVersion2)

    // Version 1: volume limits and a rolloff factor.
    class AudioSourceVersion1 : public Object
    {
        LUDEX_DECLARE_OBJECT(AudioSourceVersion1, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        AudioSourceVersion1(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        // OldDataIsConverted relies on these defaults: a factor of 1 shapes the rolloff curve, and
        // the limits 0 and 1 bound its values. The consistency test overwrites only the volume.
        float volume = 1.0f, minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    };

    template<class TransferFunction>
    void AudioSourceVersion1::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    }

    LUDEX_IMPLEMENT_CLASS(AudioSourceVersion1, Object, 930713, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioSourceVersion1)
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioSourceVersion1)

    // Reads bytes written from another object through that object's stored layout.
    void ReadSourceConverting(Object& target, Object& writer)
    {
        // The tree has to come from the writer. One generated from the target would describe the
        // current layout, and the older bytes would be read without conversion.
        TypeTree tree;
        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void. A failure here ends the helper, not the test that called it.
        ASSERT_TRUE(GenerateTypeTree(&writer, 0, tree));
        TransferTests::ReadObjectThroughTree(target, tree, TransferTests::WriteStreamed(writer));
    }

    // Each test runs against a freshly reset and started audio manager, in the scene support of
    // the physics fixture. Objects made with NewObject belong to that scene, while tests destroy
    // what they make with Produce themselves.
    class AudioSourceSettingsTest : public Physics2DTests::Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            m_Audio = CreateAudioManagerIfMissing();
            ASSERT_NE(m_Audio, nullptr);
            // The manager may already be there from an earlier test, so its state is reset before
            // the output starts with default settings.
            m_Audio->Reset();
            ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
        }

        void TearDown() override
        {
            // The scene is torn down first, while the audio manager is still running, and the
            // manager is reset only afterwards.
            Physics2DTest::TearDown();
            m_Audio->Reset();
            AudioOutputSettings settings;
            // The manager outlives the test, so it is left running, with one update's worth of
            // frames at 60 updates per second. A sample rate of 48000 would give 800 frames.
            settings.framesPerUpdate = uint32_t(settings.sampleRate / 60);
            m_Audio->StartAudio(settings);
        }

        // Builds a game object with a source on it. The component is added before the object is
        // woken, so both wake together. The reference stays usable for the length of the test.
        AudioSource& SourceAt(Vector3f position)
        {
            GameObject& go = NewObject("speaker", nullptr, position);
            AudioSource& source = Add<AudioSource>(go);
            Wake(go);
            return source;
        }

        AudioListener& ListenerAt(Vector3f position)
        {
            GameObject& go = NewObject("ear", nullptr, position);
            AudioListener& listener = Add<AudioListener>(go);
            Wake(go);
            return listener;
        }

        // Found or created in SetUp and never destroyed by the fixture, so later tests meet the
        // same manager.
        AudioManager* m_Audio = nullptr;
    };
}

TEST_F(AudioSourceSettingsTest, StoredSettingsRoundTripInBothReaders)
{
    AudioSource& source = SourceAt(Vector3f(0, 0, 0));
    // The fractions used here are sums of powers of two, which a float holds exactly, so the
    // copies can be compared with EXPECT_EQ.
    source.SetVolume(0.5f);
    source.SetPitch(-2.0f);
    source.SetLoop(true);
    source.SetPriority(7);
    source.SetDopplerLevel(3.0f);
    source.SetMaxDistance(40.0f);
    source.SetMinDistance(4.0f);
    source.SetPanStereo(-0.25f);
    source.SetRolloffMode(AudioSource::kRolloffCustom);
    source.SetSpatialBlend(0.75f);
    source.SetSpread(90.0f);
    source.SetBypassReverbZones(true);
    source.SetPlayOnAwake(false);
    const AnimationCurve::Keyframe keys[3] = {{0.0f, 1.0f}, {0.5f, 0.25f}, {1.0f, 0.0f}};
    source.GetCustomCurve(AudioSource::kRolloffCurve).SetKeys(keys, 3);

    // Shared by both read paths, so they are held to the same values. The ASSERT on the key count
    // leaves only the lambda, and it keeps GetKey(1) from being reached on a shorter curve.
    auto expectSame = [&](AudioSource& copy) {
        EXPECT_EQ(0.5f, copy.GetVolume());
        EXPECT_EQ(-2.0f, copy.GetPitch());
        EXPECT_TRUE(copy.GetLoop());
        EXPECT_EQ(7, copy.GetPriority());
        EXPECT_EQ(3.0f, copy.GetDopplerLevel());
        EXPECT_EQ(4.0f, copy.GetMinDistance());
        EXPECT_EQ(40.0f, copy.GetMaxDistance());
        EXPECT_EQ(-0.25f, copy.GetPanStereo());
        EXPECT_EQ(AudioSource::kRolloffCustom, copy.GetRolloffMode());
        EXPECT_EQ(0.75f, copy.GetSpatialBlend());
        EXPECT_EQ(90.0f, copy.GetSpread());
        EXPECT_FALSE(copy.GetPlayOnAwake());
        AnimationCurve& rolloff = copy.GetCustomCurve(AudioSource::kRolloffCurve);
        ASSERT_EQ(3, rolloff.GetKeyCount());
        EXPECT_EQ(0.5f, rolloff.GetKey(1).time);
        EXPECT_EQ(0.25f, rolloff.GetKey(1).value);
    };
    // The streamed path reads the bytes straight in the current layout. The converting path
    // further down goes through a type tree, even though the writer has the same version here.
    AudioSource* streamed = Physics2DTests::Produce<AudioSource>();
    TransferTests::ReadStreamed(*streamed, TransferTests::WriteStreamed(source), kMemBaseObject);
    expectSame(*streamed);
    AudioSource* converted = Physics2DTests::Produce<AudioSource>();
    ReadSourceConverting(*converted, source);
    expectSame(*converted);
    Object::DestroyObject(streamed);
    Object::DestroyObject(converted);

    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(&source, 0, tree));
    // The root node carries the version of the current layout. Versions 1 and 2 are the older ones
    // converted in OldDataIsConverted, so a change of this number goes together with the
    // conversion code.
    EXPECT_EQ(4, tree.data->nodes[0].version);
}

TEST_F(AudioSourceSettingsTest, OldDataIsConverted)
{
    // Version 2 keyed curves by distance: a key at 250 of 500 reads back at 0.5.
    AudioSourceVersion2* old = Physics2DTests::Produce<AudioSourceVersion2>();
    AnimationCurve::Keyframe key(250.0f, 0.5f);
    // A slope is value per unit of time, so dividing key times by 500 multiplies slopes by 500:
    // 0.002 * 500 = 1. Without that, the curve would keep its points but change its shape between
    // them.
    key.inSlope = key.outSlope = 0.002f;
    old->rolloff.SetKeys(&key, 1);
    AudioSource* source = Physics2DTests::Produce<AudioSource>();
    ReadSourceConverting(*source, *old);
    AnimationCurve& rolloff = source->GetCustomCurve(AudioSource::kRolloffCurve);
    ASSERT_EQ(1, rolloff.GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, rolloff.GetKey(0).time);
    EXPECT_FLOAT_EQ(1.0f, rolloff.GetKey(0).outSlope);
    Object::DestroyObject(source);

    // Version 1: volume limits and a rolloff factor become a custom rolloff curve over the
    // maximum distance (which keeps its current value, here 2).
    AudioSourceVersion1* first = Physics2DTests::Produce<AudioSourceVersion1>();
    source = Physics2DTests::Produce<AudioSource>();
    // Version 1 data has no maximum distance, so the value has to be on the target before the
    // read. It becomes the time of the last key.
    source->SetMaxDistance(2.0f);
    ReadSourceConverting(*source, *first);
    EXPECT_EQ(AudioSource::kRolloffCustom, source->GetRolloffMode());
    AnimationCurve& legacy = source->GetCustomCurve(AudioSource::kRolloffCurve);
    // After 0 the times double from 0.1 for as long as they stay below the maximum distance of 2,
    // which then closes the curve. They are distances here, not fractions of the maximum.
    const float times[] = {0.0f, 0.1f, 0.2f, 0.4f, 0.8f, 1.6f, 2.0f};
    ASSERT_EQ(7, legacy.GetKeyCount());
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(times[i], legacy.GetKey(i).time) << i;
    // At 0 the gain 1/(1 - 1) is guarded to 1; the volume limits cap every value at 1.
    EXPECT_EQ(1.0f, legacy.GetKey(0).value);
    // With a factor of 1 the gain is 1 / (1 + (distance - 1)): at 1.6 that is 1 / 1.6 = 0.625, and
    // at 2 it is 0.5. At 0.1 the quotient would be 10, which the upper volume limit brings down to
    // 1.
    EXPECT_FLOAT_EQ(1.0f / 1.6f, legacy.GetKey(5).value);
    EXPECT_FLOAT_EQ(0.5f, legacy.GetKey(6).value);
    Object::DestroyObject(source);
    Object::DestroyObject(first);
    Object::DestroyObject(old);
}

TEST_F(AudioSourceSettingsTest, ConsistencyClampsSettingsAndFillsEmptyCurves)
{
    AudioSource* source = Physics2DTests::Produce<AudioSource>();
    // Curves without keys have nothing to evaluate, so all four are emptied to make
    // CheckConsistency supply defaults.
    for (int which = 0; which < 4; ++which)
        source->GetCustomCurve(which).SetKeys(nullptr, 0);
    const AnimationCurve::Keyframe loud(0.0f, 3.0f);
    // This has to follow the loop, which would otherwise empty the curve again. It tests clamping
    // rather than filling: the 3 comes back as 1.1, the upper limit of the reverb zone mix.
    source->GetCustomCurve(AudioSource::kReverbZoneMixCurve).SetKeys(&loud, 1);
    source->CheckConsistency();
    AnimationCurve& rolloff = source->GetCustomCurve(AudioSource::kRolloffCurve);
    ASSERT_EQ(2, rolloff.GetKeyCount());
    EXPECT_EQ(1.0f, rolloff.GetKey(0).value);
    EXPECT_EQ(0.0f, rolloff.GetKey(1).value);
    EXPECT_EQ(0.0f, source->GetSpatialBlend());
    EXPECT_EQ(0.0f, source->GetSpread());
    EXPECT_FLOAT_EQ(1.1f, source->GetReverbZoneMix());

    // A volume stored as not a number takes the default instead of reaching the mixer.
    AudioSourceVersion1* stored = Physics2DTests::Produce<AudioSourceVersion1>();
    // Comparisons such as < and > are false for NaN, so a clamp built from them can pass it
    // through unchanged. The value therefore gets a case of its own.
    stored->volume = std::numeric_limits<float>::quiet_NaN();
    ReadSourceConverting(*source, *stored);
    source->CheckConsistency();
    EXPECT_EQ(1.0f, source->GetVolume());
    Object::DestroyObject(stored);
    Object::DestroyObject(source);
}

TEST_F(AudioSourceSettingsTest, AttenuationReverbMixAndCurveLookups)
{
    AudioSource& source = SourceAt(Vector3f(0, 0, 0));
    source.SetMaxDistance(4.0f);
    source.SetMinDistance(1.0f);
    struct Rolloff
    {
        AudioSource::RolloffMode mode;
        float distance, gain;
    };
    // With a minimum of 1 and a maximum of 4, logarithmic gain is minimum / distance, so 1 / 2 =
    // 0.5 and 1 / 8 = 0.125. Linear gain falls from 1 at the minimum to 0 at the maximum: at 2.5
    // it is 1 - 1.5 / 3 = 0.5, and at 6 it stays at 0.
    const Rolloff rolloffs[] = {
        {AudioSource::kRolloffLogarithmic, 0.0f, 1.0f},  // the quotient is clamped
        {AudioSource::kRolloffLogarithmic, 1.0f, 1.0f}, {AudioSource::kRolloffLogarithmic, 2.0f, 0.5f},
        {AudioSource::kRolloffLogarithmic, 8.0f, 0.125f},  // not held at the maximum distance
        {AudioSource::kRolloffLinear, 2.5f, 0.5f}, {AudioSource::kRolloffLinear, 6.0f, 0.0f},
        {AudioSource::kRolloffCustom, 2.0f, 0.5f},  // the reset curve (0, 1) to (1, 0) at 2 / 4
    };
    // Reset brings back the default curve that the custom case needs. It also discards earlier
    // settings, so the maximum distance is set again, and the table relies on the minimum distance
    // being 1 after it.
    source.Reset();
    source.SetMaxDistance(4.0f);
    for (const Rolloff& r : rolloffs)
    {
        source.SetRolloffMode(r.mode);
        EXPECT_FLOAT_EQ(r.gain, source.ComputeDistanceAttenuation(r.distance)) << r.mode << " at " << r.distance;
    }
    // The rolloff scale stretches logarithmic distances past the minimum.
    m_Audio->m_RolloffScale = 2.0f;
    source.SetRolloffMode(AudioSource::kRolloffLogarithmic);
    // The scale multiplies only the part beyond the minimum: 1 / (1 + 2 * (2 - 1)) = 1 / 3. With a
    // scale of 1 the same distance gives the 0.5 of the table.
    EXPECT_FLOAT_EQ(1.0f / 3.0f, source.ComputeDistanceAttenuation(2.0f));
    m_Audio->m_RolloffScale = 1.0f;

    struct Mix
    {
        float value;
        float mix;
        int32_t level;
    };
    // The level for 0.5 is 2000 * log10(0.5), about -602. That formula would give only about 83
    // for 1.1, so values above 1 follow a steeper rule that reaches 1000. The logarithm has no
    // value at 0, where the level is held at -10000, and a negative mix is first raised to 0.
    const Mix mixes[] = {{1.1f, 1.1f, 1000}, {0.5f, 0.5f, -602}, {0.0f, 0.0f, -10000}, {-0.5f, 0.0f, -10000}};
    for (const Mix& m : mixes)
    {
        const AnimationCurve::Keyframe key(0.0f, m.value);
        source.GetCustomCurve(AudioSource::kReverbZoneMixCurve).SetKeys(&key, 1);
        // The cache holds results, not the curve, so a changed curve shows up only after this
        // call.
        source.UpdateParameterCache();
        EXPECT_FLOAT_EQ(m.mix, source.GetParameterCache().reverbZoneMix) << m.value;
        EXPECT_EQ(m.level, source.GetParameterCache().reverbLevel) << m.value;
    }

    // Without a listener: distance 0, no relative motion, the listener matrix is the source's.
    source.UpdateParameterCache();
    // This reference is kept on purpose: the checks below read new values through it after each
    // later update. A copy would still show a distance of 0.
    const SourceParameterCache& cache = source.GetParameterCache();
    EXPECT_EQ(0.0f, cache.distance);
    EXPECT_EQ(0.0f, Magnitude(cache.relativePosition));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cache.sourceMatrix.m_Data[i], cache.listenerMatrix.m_Data[i]) << i;

    // With a listener 2 units away a two-key pan curve is evaluated at 2 / 4; with a maximum
    // distance of 0 its first key is used.
    ListenerAt(Vector3f(2, 0, 0));
    const AnimationCurve::Keyframe pan[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    source.GetCustomCurve(AudioSource::kPanLevelCurve).SetKeys(pan, 2);
    source.UpdateParameterCache();
    EXPECT_FLOAT_EQ(2.0f, cache.distance);
    EXPECT_FLOAT_EQ(0.5f, cache.panLevel);
    // With a maximum of 0 the curve position would be 2 / 0. The first key's value, 0, is expected
    // instead of the result of that division.
    source.SetMinDistance(0.0f);
    source.SetMaxDistance(0.0f);
    source.UpdateParameterCache();
    EXPECT_EQ(0.0f, cache.panLevel);
}

TEST_F(AudioSourceSettingsTest, DopplerPitchFollowsApproachAndFactor)
{
    TimeManager& time = UseTimeManager();
    time.SetTimeActive(true);
    AudioSource& source = SourceAt(Vector3f(0, 0, 0));
    source.SetSpatialBlend(1.0f);
    // The listener stands 100 units away, so a maximum of 1000 keeps it well within range.
    source.SetMaxDistance(1000.0f);
    ListenerAt(Vector3f(100, 0, 0));
    const float inverseDelta = time.GetInvDeltaTime();
    // Velocities are position changes times this value. At 0 nothing would seem to move, and the
    // pitch checks below would mean nothing.
    ASSERT_GT(inverseDelta, 0.0f);
    source.UpdateParameterCache();
    source.UpdateParameterCache();  // the doppler level stored by the previous update is used
    EXPECT_FLOAT_EQ(1.0f, source.GetParameterCache().dopplerPitch);
    // Moving 1 unit towards the listener in one step: v = -inverseDelta along the axis to it.
    source.GetGameObject().QueryTransform()->SetPosition(Vector3f(1, 0, 0));
    source.UpdateParameterCache();
    const float approach = inverseDelta;
    // With 50 steps per second, for example, one unit per step is a speed of 50, and the pitch
    // becomes 390 / 340, about 1.147. Approaching raises the pitch above 1.
    EXPECT_FLOAT_EQ((340.0f + approach) / 340.0f, source.GetParameterCache().dopplerPitch);
    // A 2D source and a Doppler level of 0 keep the pitch.
    source.SetSpatialBlend(0.0f);
    source.UpdateParameterCache();
    EXPECT_EQ(1.0f, source.GetParameterCache().dopplerPitch);
}

TEST_F(AudioSourceSettingsTest, PitchRefusesValuesThatCannotPlay)
{
    AudioSource& source = SourceAt(Vector3f(0, 0, 0));
    AudioClip* clip = Physics2DTests::Produce<AudioClip>();
    source.SetClip(clip);
    struct Case
    {
        float pitch;
        int32_t compression, loadType;
        // Null means the pitch is accepted and must read back unchanged. Otherwise this is the
        // message expected in the log.
        const char* refusal;
    };
    // A negative pitch is refused only when compression and load type are both non-zero, as in the
    // third case. The two cases after it set one of them to 0 each, and either is enough to allow
    // backward playback.
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), 0, 0,
            "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0,
            "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {-1.0f, 1, 2,
            "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
            "AudioClips which are stored in an uncompressed format or will be decompressed at load time."},
        {-1.0f, 0, 2, nullptr},  // PCM data plays backwards
        {-1.5f, 1, 0, nullptr},  // decompressed at load
    };
    for (const Case& c : cases)
    {
        // Going back to 1 before the clip's fields change gives each case the same start, and a
        // refused value is then recognised by the pitch still being 1.
        source.SetPitch(1.0f);
        clip->m_CompressionFormat = c.compression;
        clip->m_LoadType = c.loadType;
        // The capture is made anew for each case and after the reset to 1, so a message from an
        // earlier case cannot satisfy this one.
        LogCapture log;
        source.SetPitch(c.pitch);
        if (c.refusal)
        {
            EXPECT_TRUE(log.Contains(c.refusal)) << c.pitch;
            EXPECT_EQ(1.0f, source.GetPitch());
        }
        else
            EXPECT_EQ(c.pitch, source.GetPitch());
    }
    // The source lives on until TearDown, so it lets go of the clip before the clip is destroyed.
    source.SetClip(nullptr);
    Object::DestroyObject(clip);
}

TEST_F(AudioSourceSettingsTest, ClipFieldsRoundTrip)
{
    AudioClip* clip = Physics2DTests::Produce<AudioClip>();
    clip->m_LoadType = 2;
    clip->m_Channels = 2;
    clip->m_Frequency = 22050;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.5f;
    clip->m_Ambisonic = true;
    clip->m_SubsoundIndex = 3;
    clip->m_PreloadAudioData = false;
    clip->m_Legacy3D = true;
    clip->m_Resource.m_Source = "sharedassets0.resource";
    clip->m_Resource.m_Offset = 4096;
    clip->m_Resource.m_Size = 1234;
    clip->m_CompressionFormat = 1;
    for (bool converting : {false, true})
    {
        // A new copy for each pass, so values left by the streamed read cannot hide a field that
        // the converting read misses.
        AudioClip* copy = Physics2DTests::Produce<AudioClip>();
        if (converting)
            ReadSourceConverting(*copy, *clip);
        else
            TransferTests::ReadStreamed(*copy, TransferTests::WriteStreamed(*clip), kMemBaseObject);
        EXPECT_EQ(2, copy->m_LoadType);
        EXPECT_EQ(2, copy->m_Channels);
        EXPECT_EQ(22050, copy->m_Frequency);
        EXPECT_EQ(16, copy->m_BitsPerSample);
        EXPECT_EQ(1.5f, copy->m_Length);
        EXPECT_TRUE(copy->m_Ambisonic);
        EXPECT_EQ(3, copy->m_SubsoundIndex);
        EXPECT_FALSE(copy->m_PreloadAudioData);
        EXPECT_TRUE(copy->m_Legacy3D);
        EXPECT_STREQ("sharedassets0.resource", copy->m_Resource.m_Source.c_str());
        EXPECT_EQ(4096u, copy->m_Resource.m_Offset);
        EXPECT_EQ(1234u, copy->m_Resource.m_Size);
        EXPECT_EQ(1, copy->m_CompressionFormat);
        Object::DestroyObject(copy);
    }
    Object::DestroyObject(clip);
}

TEST_F(AudioSourceSettingsTest, MutatedStoredSourcesReadSafely)
{
    AudioSource* source = Physics2DTests::Produce<AudioSource>();
    source->Reset();
    // The custom mode makes the unmutated data use the curve for attenuation. A mutation may still
    // switch the mode or damage the keys.
    source->SetRolloffMode(AudioSource::kRolloffCustom);
    const AnimationCurve::Keyframe keys[3] = {{0.0f, 1.0f}, {0.25f, 0.5f}, {1.0f, 0.0f}};
    source->GetCustomCurve(AudioSource::kPanLevelCurve).SetKeys(keys, 3);
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(*source);
    // The fixed seed gives the same random sequence on each run, so the index printed on failure
    // can be reached again. The rounds before it have to run too, since they draw from the same
    // generator.
    std::mt19937 random(97);
    LogCapture log;
    for (int i = 0; i < 300; ++i)
    {
        // Each round starts from the intact bytes, so damage does not pile up until the data is
        // rejected early. The source itself is reused and carries state from one round to the
        // next.
        std::vector<uint8_t> mutated(bytes.begin(), bytes.end());
        fuzz_support::Mutate(mutated, random);
        dynamic_array<uint8_t> input(kMemTempAlloc);
        input.assign(mutated.data(), mutated.data() + mutated.size());
        TransferTests::ReadStreamed(*source, input, kMemBaseObject);
        // The order matters: the read may leave values that are out of range or not numbers, and
        // the cache and the getters are checked only after this call has put them right.
        source->CheckConsistency();
        source->UpdateParameterCache();
        for (float distance : {0.0f, 2.0f, 1e6f})
        {
            const float gain = source->ComputeDistanceAttenuation(distance);
            // Written as what must hold, so a NaN gain fails as well: both comparisons are false
            // for it. Testing for gain < 0 or gain > 1 instead would let NaN pass.
            ASSERT_TRUE(gain >= 0.0f && gain <= 1.0f) << i;
        }
        ASSERT_GE(source->GetVolume(), 0.0f);
        ASSERT_LE(source->GetVolume(), 1.0f);
    }
    Object::DestroyObject(source);
}

// The listener's velocity is its move over the step's time: zero on the first update, then what
// a still source's Doppler pitch hears.
TEST_F(AudioSourceSettingsTest, ListenerVelocityIsItsStepAndReachesTheDopplerPitch)
{
    TimeManager& time = UseTimeManager();
    time.SetTimeActive(true);
    const float inverseDelta = time.GetInvDeltaTime();
    ASSERT_GT(inverseDelta, 0.0f);
    AudioSource& source = SourceAt(Vector3f(0, 0, 0));
    source.SetSpatialBlend(1.0f);
    source.SetMaxDistance(1000.0f);
    AudioListener& ear = ListenerAt(Vector3f(100, 0, 0));
    EXPECT_EQ(0.0f, ear.GetLastVelocity().x);
    // The first update has no earlier position to compare with. Measuring from the origin would
    // report a jump of 100 units in one step.
    ear.UpdateAttributes();
    EXPECT_EQ(0.0f, ear.GetLastVelocity().x);
    source.UpdateParameterCache();
    source.UpdateParameterCache();
    EXPECT_FLOAT_EQ(1.0f, source.GetParameterCache().dopplerPitch);

    // One unit towards the source in one step.
    ear.GetGameObject().QueryTransform()->SetPosition(Vector3f(99, 0, 0));
    // The listener has to be updated before the source, whose cache takes up the velocity stored
    // here.
    ear.UpdateAttributes();
    EXPECT_FLOAT_EQ(-inverseDelta, ear.GetLastVelocity().x);
    EXPECT_EQ(0.0f, ear.GetLastVelocity().y);
    source.UpdateParameterCache();
    // Relative velocity is the source's minus the listener's: 0 - (-inverseDelta). The sign is
    // positive, just as if the source had moved towards a still listener, so the pitch rises by
    // the same amount.
    EXPECT_FLOAT_EQ(inverseDelta, source.GetParameterCache().relativeVelocity.x);
    EXPECT_FLOAT_EQ((340.0f + inverseDelta) / 340.0f, source.GetParameterCache().dopplerPitch);
    // Standing still again: back to rest.
    ear.UpdateAttributes();
    // Each update measures from the position seen by the one before, so a second call at 99 finds
    // no movement and clears the old velocity.
    EXPECT_EQ(0.0f, ear.GetLastVelocity().x);
}
