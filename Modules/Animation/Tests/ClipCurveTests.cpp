// Clip curve records in the streamed and converting transfers, bit packing and rotation-curve
// compression.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Animation/AnimationClip/ClipCurves.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

namespace
{
    // Transfers the value as a named root through the transfer object, and ReadStreamed does the
    // same. The writer has to be completed before the bytes are complete.
    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& value)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        write.Transfer(value, "Base");
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    template<class T>
    void ReadStreamed(const dynamic_array<uint8_t>& bytes, T& value)
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        read.Transfer(value, "Base");
    }

    // Key number i is a rotation about y by 0.8 * i radians, as 0.4 * i is the half angle.
    // In-slopes equal out-slopes in each key, which the compression tests rely on: it lets a curve
    // store a single slope list. An empty list gives a curve with no keys that still has its path
    // and wrap mode.
    QuaternionCurve MakeRotationCurve(std::initializer_list<float> times)
    {
        QuaternionCurve curve;
        curve.path = "Hips/Spine";
        int i = 0;
        dynamic_array<AnimationCurveQuat::Keyframe> keys(kMemTempAlloc);
        for (float t : times)
        {
            const float angle = 0.4f * float(i++);
            AnimationCurveQuat::Keyframe key(t, Quaternionf(0, std::sin(angle), 0, std::cos(angle)));
            key.inSlope = Quaternionf(0, 0.5f, 0, -0.25f);
            key.outSlope = key.inSlope;
            keys.push_back(key);
        }
        curve.curve.SetKeys(keys.data(), int(keys.size()));
        curve.curve.SetPreInfinityInternal(kInternalWrapModeRepeat);
        return curve;
    }

    // The offset need not be aligned, so the value is copied out with memcpy.
    uint32_t ReadU32(const dynamic_array<uint8_t>& bytes, size_t at)
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
}

TEST(ClipCurves, QuaternionCurveStreamsKeysAsFixedRecordsAndReadsBack)
{
    QuaternionCurve curve = MakeRotationCurve({0.0f, 0.5f, 1.25f});
    dynamic_array<uint8_t> bytes = WriteStreamed(curve);
    // Key count, 3 x 88 bytes, three ints, then the path (length 10, padded to 12).
    ASSERT_EQ(4u + 3 * 88 + 12 + 4 + 12, bytes.size());
    EXPECT_EQ(3u, ReadU32(bytes, 0));
    float secondTime;
    // The second record starts after the count and one whole key, at byte 92, and its time comes
    // first.
    std::memcpy(&secondTime, bytes.data() + 4 + 88, 4);
    EXPECT_EQ(0.5f, secondTime);
    // The three ints after the keys start with the wrap mode before the curve, and the rotation
    // order is the last of them, 8 bytes further on.
    EXPECT_EQ(uint32_t(kInternalWrapModeRepeat), ReadU32(bytes, 4 + 3 * 88));
    EXPECT_EQ(4u, ReadU32(bytes, 4 + 3 * 88 + 8)) << "rotation order";

    QuaternionCurve back;
    ReadStreamed(bytes, back);
    EXPECT_EQ(curve.path, back.path);
    EXPECT_TRUE(curve.curve == back.curve);
    EXPECT_EQ(curve.curve.EvaluateWithoutCache(0.8f).y, back.curve.Evaluate(0.8f).y);

    // A key count past the data reads as no keys.
    dynamic_array<uint8_t> cut(kMemTempAlloc);
    // Keeps the count of 3 but only the first key's bytes, so the count promises more than the
    // data holds.
    cut.assign(bytes.begin(), bytes.begin() + 4 + 88);
    // Starts with one key, so the count of 0 below shows that the old key was dropped and not
    // merely that nothing was read.
    QuaternionCurve truncated = MakeRotationCurve({0.0f});
    {
        LogCapture quiet;
        ReadStreamed(cut, truncated);
    }
    EXPECT_EQ(0, truncated.curve.GetKeyCount());
}

TEST(ClipCurves, VectorFloatAndReferenceCurvesRoundTrip)
{
    Vector3Curve position;
    position.path = "Root";
    AnimationCurveVec3::Keyframe vkey(0.25f, Vector3f(1, 2, 3));
    position.curve.SetKeys(&vkey, 1);
    dynamic_array<uint8_t> vbytes = WriteStreamed(position);
    // A vector key has 68 bytes against the 88 of a quaternion key: value, two slopes and two
    // weights each have one float less, 5 * 4 = 20.
    EXPECT_EQ(4u + 68 + 12 + 4 + 4, vbytes.size());
    Vector3Curve vback;
    ReadStreamed(vbytes, vback);
    EXPECT_TRUE(position.curve == vback.curve);

    FloatCurve value;
    value.attribute = "m_Alpha";
    value.path = "Panel";
    value.classID = nullptr;
    Keyframe fkey(1.0f, 0.75f);
    value.curve.SetKeys(&fkey, 1);
    dynamic_array<uint8_t> fbytes = WriteStreamed(value);
    FloatCurve fback;
    // A non-null marker that this test does not dereference. Without it, a null class after
    // reading could just be the initial value.
    fback.classID = reinterpret_cast<const ClassDescriptor*>(&fback);
    ReadStreamed(fbytes, fback);
    EXPECT_EQ("m_Alpha", fback.attribute);
    EXPECT_EQ("Panel", fback.path);
    EXPECT_EQ(nullptr, fback.classID) << "-1 reads as no class";
    EXPECT_EQ(0.75f, fback.curve.Evaluate(1.0f));

    PPtrCurve refs;
    refs.attribute = "m_Sprite";
    refs.curve.resize(2);
    refs.curve[1].time = 0.5f;
    dynamic_array<uint8_t> rbytes = WriteStreamed(refs);
    EXPECT_EQ(2u, ReadU32(rbytes, 0));
    PPtrCurve rback;
    ReadStreamed(rbytes, rback);
    ASSERT_EQ(2u, rback.curve.size());
    EXPECT_EQ(0.5f, rback.curve[1].time);
    EXPECT_EQ("m_Sprite", rback.attribute);
}

TEST(ClipCurves, ResizedKeyArraysTakeZeroKeysWithOneThirdWeights)
{
    AnimationCurveQuat::KeyframeContainer keys(kMemTempAlloc);
    keys.resize(2);
    // Grows an array that already has elements, so keys[2] shows what a newly added key holds.
    keys.resize(3);
    EXPECT_EQ(0.0f, keys[2].time);
    // A new key's rotation is all zeros, not the identity, so w is 0 and not 1.
    EXPECT_EQ(0.0f, keys[2].value.w);
    EXPECT_EQ(0.33333334f, keys[2].inWeight.w);
    EXPECT_EQ(0.33333334f, keys[2].outWeight.x);
    QuaternionCurve fresh;
    EXPECT_EQ(2, fresh.curve.GetPreInfinityInternal());
    EXPECT_EQ(4, fresh.curve.GetRotationOrder());
}

TEST(PackedBitVector, IntegersKeepTheWidthOfTheLargestValue)
{
    PackedBitVectorInt packed;
    const uint32_t values[] = {5, 0, 7, 1, 6};
    packed.Pack(values, 5);
    // The largest value, 7, needs three bits. Five values then take 15 bits, which round up to two
    // bytes.
    EXPECT_EQ(3, packed.m_BitSize);
    ASSERT_EQ(2u, packed.m_Data.size());
    // 5 fills bits 0 to 2, 0 fills bits 3 to 5, and the low two bits of 7 fill bits 6 and 7: 0x05
    // + 0xC0 = 0xC5.
    EXPECT_EQ(0xC5u, packed.m_Data[0]) << "5, 0, then the low two bits of 7: values run across bytes";
    uint32_t back[5];
    packed.Unpack(back, 5);
    EXPECT_TRUE(std::equal(values, values + 5, back));

    const uint32_t zeros[] = {0, 0, 0};
    // Packs into the same object again, so the bytes of the earlier call must be dropped too.
    // Zeros need no bits at all, and the width of 0 stands for them.
    packed.Pack(zeros, 3);
    EXPECT_EQ(0, packed.m_BitSize);
    EXPECT_TRUE(packed.m_Data.empty());
}

TEST(PackedBitVector, FloatsQuantizeOverTheirRange)
{
    PackedBitVectorFloat packed;
    const float values[] = {-1.0f, 0.0f, 0.5f, 3.0f};
    // Eight bits give 255 steps over the range from -1 to 3, so a step is 4 / 255 and rounding is
    // off by at most half of that. The two ends fall on the first and last step and come back
    // exactly.
    packed.Pack(values, 4, 8);
    EXPECT_EQ(-1.0f, packed.m_Start);
    EXPECT_EQ(4.0f, packed.m_Range);
    EXPECT_EQ(4u, packed.m_Data.size());
    float back[4];
    packed.Unpack(back, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(values[i], back[i], 4.0f / 255.0f * 0.5f) << i;
    EXPECT_EQ(-1.0f, back[0]);
    EXPECT_EQ(3.0f, back[3]);

    packed.Pack(values, 4, 40);
    EXPECT_EQ(24, packed.m_BitSize) << "capped";

    // Equal values have a range of 0, so no bits are stored and unpacking has to return the start
    // value for each item.
    const float same[] = {2.5f, 2.5f, 2.5f};
    packed.Pack(same, 3, 6);
    EXPECT_EQ(0, packed.m_BitSize);
    EXPECT_TRUE(packed.m_Data.empty());
    float sameBack[3] = {};
    packed.Unpack(sameBack, 3);
    EXPECT_EQ(2.5f, sameBack[2]);
}

TEST(PackedBitVector, QuaternionsStoreTheLargestComponentImplicitly)
{
    const float h = std::sqrt(0.5f);
    // The cases cover a tie for the largest component, a negative largest z, a negative largest w,
    // and the identity, where the three stored components are all 0.
    const Quaternionf values[] = {{h, h, 0, 0}, {0, 0, -0.8f, 0.6f}, {0.1f, -0.2f, 0.3f, -0.927362f}, {0, 0, 0, 1}};
    PackedBitVectorQuaternion packed;
    packed.Pack(values, 4);
    // Four bytes per quaternion, so the second one starts at byte 4.
    ASSERT_EQ(16u, packed.m_Data.size());
    EXPECT_EQ(0u, packed.m_Data[0] & 7u) << "x wins a tie with y";
    // The low two bits name the largest component, with z as 2, and the next bit holds its sign.
    // The component itself is rebuilt from the unit length, which leaves its sign unknown without
    // that bit.
    EXPECT_EQ(2u | 4u, packed.m_Data[4] & 7u) << "z, negative";
    Quaternionf back[4];
    packed.Unpack(back, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(values[i].x, back[i].x, 0.004f) << i;
        EXPECT_NEAR(values[i].y, back[i].y, 0.004f) << i;
        EXPECT_NEAR(values[i].z, back[i].z, 0.004f) << i;
        EXPECT_NEAR(values[i].w, back[i].w, 0.004f) << i;
    }
}

TEST(CompressedAnimationCurve, RoundTripsKeysInHundredthsFromTimeZero)
{
    // Starting at -0.5 shifts all times by 0.5, to 0, 0.519 and 1.5. The last key still comes back
    // at 1.5, so the part cut from the second key does not add up over the curve.
    QuaternionCurve source = MakeRotationCurve({-0.5f, 0.019f, 1.0f});
    source.curve.SetRotationOrder(1);
    CompressedAnimationCurve compressed;
    compressed.FromQuaternionCurve(source);
    // Three keys with four components each. In-slopes and out-slopes are equal, so the second list
    // is left out.
    EXPECT_EQ(12u, compressed.m_Slopes.m_NumItems) << "in-slopes only";

    // Through the stream, then into a curve that keeps its rotation order.
    dynamic_array<uint8_t> bytes = WriteStreamed(compressed);
    CompressedAnimationCurve read;
    ReadStreamed(bytes, read);
    QuaternionCurve target;
    // The compressed form does not carry the rotation order: the target's 3 has to survive
    // although the source has 1.
    target.curve.SetRotationOrder(3);
    read.ToQuaternionCurve(target);

    ASSERT_EQ(3, target.curve.GetKeyCount());
    EXPECT_EQ("Hips/Spine", target.path);
    EXPECT_FLOAT_EQ(0.0f, target.curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(0.51f, target.curve.GetKey(1).time) << "0.519 truncated to hundredths";
    EXPECT_FLOAT_EQ(1.5f, target.curve.GetKey(2).time);
    EXPECT_EQ(kInternalWrapModeRepeat, target.curve.GetPreInfinityInternal());
    EXPECT_EQ(3, target.curve.GetRotationOrder());
    for (int i = 0; i < 3; ++i)
    {
        const auto& key = target.curve.GetKey(i);
        EXPECT_NEAR(source.curve.GetKey(i).value.y, key.value.y, 0.004f);
        EXPECT_NEAR(0.5f, key.inSlope.y, 0.02f);
        // With one stored list the out-slope is filled from the in-slope, so the two are exactly
        // equal and not just close.
        EXPECT_EQ(key.inSlope.y, key.outSlope.y);
        // Key weights are not stored either and come back as the default.
        EXPECT_EQ(kDefaultWeight, key.outWeight.z);
    }

    // A NaN in-slope keeps out-slopes of their own.
    auto keys = source.curve.GetKeys();
    // NaN is equal to nothing, not even to itself, so a comparison of the two slopes cannot find
    // them the same.
    keys[1].inSlope.x = NAN;
    keys[1].outSlope.w = 0.75f;
    source.curve.SetKeys(keys.data(), 3);
    compressed.FromQuaternionCurve(source);
    // Three keys, four components, two lists.
    EXPECT_EQ(24u, compressed.m_Slopes.m_NumItems);
    compressed.ToQuaternionCurve(target);
    EXPECT_NE(target.curve.GetKey(1).inSlope.w, target.curve.GetKey(1).outSlope.w);
}

TEST(CompressedAnimationCurve, KeyCountsPastTheValueDataAreCut)
{
    CompressedAnimationCurve compressed;
    compressed.FromQuaternionCurve(MakeRotationCurve({0.0f, 1.0f}));
    // Both item counts claim far more than the packed bytes hold. The result has to follow the
    // real data, which is enough for two keys.
    compressed.m_Times.m_NumItems = 0xFFFFFFF0u;
    compressed.m_Values.m_NumItems = 0xFFFFFFF0u;
    QuaternionCurve target;
    compressed.ToQuaternionCurve(target);
    EXPECT_EQ(2, target.curve.GetKeyCount());

    // Damaged streams: every decompressed key is backed by four bytes of the stream.
    compressed.FromQuaternionCurve(MakeRotationCurve({0.0f, 0.25f, 0.5f, 2.0f}));
    const dynamic_array<uint8_t> good = WriteStreamed(compressed);
    LogCapture quiet;
    // A small generator with a fixed start value, so a failing round can be repeated. The shift
    // drops the low bits, which repeat soonest in a generator of this kind.
    uint32_t state = 3;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 500; ++round)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(good.begin(), good.end());
        // One to four random bytes are overwritten; the number is drawn once, when the loop
        // starts.
        for (int e = 0, edits = 1 + int(next() % 4); e < edits; ++e)
            bytes[next() % bytes.size()] = uint8_t(next());
        // About one round in three also cuts the stream, possibly down to nothing.
        if (next() % 3 == 0)
            bytes.resize_initialized(next() % bytes.size());
        CompressedAnimationCurve read;
        ReadStreamed(bytes, read);
        // The target is reused for all rounds, so the bound below also fails if keys of an
        // earlier, longer result remain.
        read.ToQuaternionCurve(target);
        ASSERT_LE(size_t(target.curve.GetKeyCount()) * 4, bytes.size());
    }
}

namespace
{
    // Finds a direct child by name and gives an empty iterator if there is none, so nested fields
    // need one call per level.
    TypeTreeIterator Child(const TypeTreeIterator& parent, const char* name)
    {
        for (TypeTreeIterator c = parent.Children(); c; c = c.Next())
            if (std::string(c.Name()) == name)
                return c;
        return TypeTreeIterator();
    }
}

TEST(ClipCurves, TypeTreeDescribesKeysAndConvertingReadFollowsIt)
{
    QuaternionCurve curve = MakeRotationCurve({0.0f, 0.5f});
    TypeTree tree;
    {
        // The tree comes from the same Transfer function that writes the bytes, so the two
        // describe the same layout.
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", QuaternionCurve::GetTypeString(), &curve, 0);
        curve.Transfer(builder);
        builder.EndTransfer();
    }
    TypeTreeIterator curveNode = Child(tree.Root(), "curve");
    ASSERT_TRUE(curveNode);
    EXPECT_STREQ("AnimationCurve", curveNode.Type());
    EXPECT_EQ(2, curveNode.GetNode().version);
    TypeTreeIterator keys = Child(curveNode, "m_Curve");
    ASSERT_TRUE(keys);
    EXPECT_STREQ("vector", keys.Type());
    EXPECT_EQ(0x1u, keys.GetNode().metaFlags & 0x1u);
    TypeTreeIterator key = Child(Child(keys, "Array"), "data");
    ASSERT_TRUE(key);
    EXPECT_STREQ("Keyframe", key.Type());
    EXPECT_EQ(3, key.GetNode().version);
    TypeTreeIterator value = Child(key, "value");
    EXPECT_STREQ("Quaternionf", value.Type());
    // Masked, because only this bit matters here and others may be set; the next check compares
    // the whole value.
    EXPECT_EQ(0x200000u, Child(value, "w").GetNode().metaFlags & 0x200000u);
    EXPECT_EQ(0x1u, Child(curveNode, "m_RotationOrder").GetNode().metaFlags);

    dynamic_array<uint8_t> bytes = WriteStreamed(curve);
    QuaternionCurve back;
    {
        MemoryCacheReader source(bytes);
        // This reader finds members through the type tree, unlike ReadStreamed, which takes the
        // bytes in the order Transfer asks for them.
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        read.InitRead(source);
        ASSERT_EQ(1, read.BeginTransfer("Base", QuaternionCurve::GetTypeString(), nullptr, true));
        back.Transfer(read);
        read.EndTransfer();
    }
    EXPECT_TRUE(curve.curve == back.curve);
    EXPECT_EQ(curve.path, back.path);
    EXPECT_FLOAT_EQ(curve.curve.Evaluate(0.3f).y, back.curve.Evaluate(0.3f).y) << "cache invalidated after reading";
}

TEST(CompressedAnimationCurve, KeyTimesAreStoredAsTruncatedHundredthSteps)
{
    // steps holds the distance from each key to the one before it, in hundredths: 0.5 and 1.25
    // become 50 and 75. The first step counts from time zero, so a curve starting at 0.5 keeps its
    // start as 50, while one starting at -1 is stored from 0 and comes back one second later.
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> steps;
        std::vector<float> back;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 1.25f}, {0, 50, 75}, {0.0f, 0.5f, 1.25f}},
        {{0.5f, 0.53f}, {50, 2}, {0.5f, 0.52f}},                   // 0.53f * 100 is 52.999996: truncated
        {{-1.0f, 0.0f, 1.0f}, {0, 100, 100}, {0.0f, 1.0f, 2.0f}},  // shifted to start at 0
        {{}, {}, {}},
    };
    for (const Case& c : cases)
    {
        // Only the path and the wrap mode before the curve are wanted from the helper. The keys
        // are built here so that their slopes are all equal.
        QuaternionCurve source = MakeRotationCurve({});
        dynamic_array<AnimationCurveQuat::Keyframe> keys(kMemTempAlloc);
        for (float t : c.times)
            keys.push_back(AnimationCurveQuat::Keyframe(t, Quaternionf(0, 0, 0, 1)));
        source.curve.SetKeys(keys.data(), int(keys.size()));
        source.curve.SetPostInfinityInternal(kInternalWrapModePingPong);
        CompressedAnimationCurve compressed;
        compressed.FromQuaternionCurve(source);

        std::vector<uint32_t> steps(c.steps.size());
        compressed.m_Times.Unpack(steps.data(), uint32_t(steps.size()));
        EXPECT_EQ(c.steps, steps) << c.times.size() << " keys";
        // Equal slopes have no range, so they need no bits and are restored from the start value.
        EXPECT_EQ(0u, compressed.m_Slopes.m_BitSize) << "all slopes equal";

        // The target starts with four keys, which is more than any case has, and with other slopes
        // and an empty path. Anything left over from it would show in the checks below.
        QuaternionCurve target = MakeRotationCurve({3.0f, 4.0f, 5.0f, 6.0f});
        target.path = "";
        compressed.ToQuaternionCurve(target);
        ASSERT_EQ(int(c.back.size()), target.curve.GetKeyCount());
        for (size_t i = 0; i < c.back.size(); ++i)
        {
            EXPECT_FLOAT_EQ(c.back[i], target.curve.GetKey(int(i)).time) << i;
            EXPECT_EQ(0.0f, target.curve.GetKey(int(i)).outSlope.y);
        }
        EXPECT_EQ("Hips/Spine", target.path);
        EXPECT_EQ(kInternalWrapModeRepeat, target.curve.GetPreInfinityInternal());
        EXPECT_EQ(kInternalWrapModePingPong, target.curve.GetPostInfinityInternal());
    }
}

TEST(CompressedAnimationCurve, KeysOutOfTimeOrderComeBackInStoredOrder)
{
    // A stored curve is read as it was stored, unsorted keys included.
    QuaternionCurve source = MakeRotationCurve({});
    const AnimationCurveQuat::Keyframe keys[2] = {AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 0, 0, 1)),
        AnimationCurveQuat::Keyframe(0.5f, Quaternionf(1, 0, 0, 0))};
    // Puts the keys in as given, with their times descending, which is what this test needs to get
    // a negative step.
    source.curve.AssignKeysInOrder(keys, 2);
    CompressedAnimationCurve compressed;
    compressed.FromQuaternionCurve(source);
    uint32_t steps[2] = {};
    compressed.m_Times.Unpack(steps, 2);
    EXPECT_EQ(100u, steps[0]);
    // The unsigned step is 4294967246. Added to 100 it wraps again and gives 50, so the second key
    // comes back at 0.5 without a sign being stored.
    EXPECT_EQ(uint32_t(0) - 50u, steps[1]) << "the step back wraps";

    QuaternionCurve target;
    compressed.ToQuaternionCurve(target);
    ASSERT_EQ(2, target.curve.GetKeyCount());
    EXPECT_FLOAT_EQ(1.0f, target.curve.GetKey(0).time);
    // The values have to stay with their times: the identity belongs to the key at 1.0 and the
    // turn about x to the one at 0.5.
    EXPECT_NEAR(1.0f, target.curve.GetKey(0).value.w, 0.004f);
    EXPECT_FLOAT_EQ(0.5f, target.curve.GetKey(1).time);
    EXPECT_NEAR(1.0f, target.curve.GetKey(1).value.x, 0.004f);
}

TEST(CompressedAnimationCurve, DifferingSlopesOfOneKeyKeepBothSlopeListsWithinTheirQuantisation)
{
    QuaternionCurve source = MakeRotationCurve({0.0f, 0.5f, 1.0f});
    CompressedAnimationCurve compressed;
    compressed.FromQuaternionCurve(source);
    EXPECT_EQ(12u, compressed.m_Slopes.m_NumItems);

    auto keys = source.curve.GetKeys();
    // Only one key gets an out-slope of its own, yet both lists are then stored for all keys: the
    // item count goes from 12 to 24.
    keys[2].outSlope = Quaternionf(0.2f, -0.5f, 0.0f, 0.25f);
    source.curve.SetKeys(keys.data(), 3);
    compressed.FromQuaternionCurve(source);
    EXPECT_EQ(24u, compressed.m_Slopes.m_NumItems);
    QuaternionCurve target;
    compressed.ToQuaternionCurve(target);
    ASSERT_EQ(3, target.curve.GetKeyCount());
    // Six bits over the slopes' range (1.0) keep each within half a step.
    const float tolerance = 1.0f / 63.0f;
    for (int i = 0; i < 3; ++i)
    {
        const auto& want = source.curve.GetKey(i);
        const auto& got = target.curve.GetKey(i);
        EXPECT_NEAR(want.inSlope.y, got.inSlope.y, tolerance) << i;
        EXPECT_NEAR(want.outSlope.x, got.outSlope.x, tolerance) << i;
        EXPECT_NEAR(want.outSlope.y, got.outSlope.y, tolerance) << i;
        EXPECT_NEAR(want.outSlope.w, got.outSlope.w, tolerance) << i;
        EXPECT_NEAR(want.value.w, got.value.w, 0.004f) << i;
    }
}
