// The compiled clip written to a stream and read back into the transfer's kinetra allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

// A namespace of the file's own keeps the using-directives out of the other sources of a jumbo batch.
namespace ClipMuscleTransferTests
{
    using namespace kinetra;
    using namespace kinetra::clip;

    namespace
    {
        // Wraps the constant so that it is transferred as a named child of "Base". It holds a
        // plain pointer it doesn't own, and Transfer dereferences it, so it must be set before any
        // transfer starts.
        struct MuscleHolder
        {
            ClipMuscleConstant* muscle = nullptr;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(*muscle, "m_MuscleClip");
            }
        };

        // Serializes through the streamed writer into a temp-allocated byte array. The callers
        // here pass a null allocator, so writing has to work without one, even when m_Clip is null
        // and an empty clip must be produced.
        dynamic_array<uint8_t> Write(ClipMuscleConstant& muscle, RuntimeBaseAllocator* allocator)
        {
            MuscleHolder holder{&muscle};
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.SetUserData(allocator);
            write.GetCachedWriter().InitWrite(sink);
            write.Transfer(holder, "Base");
            // The transfer goes through a cached writer, so writing is completed before the bytes
            // are handed back.
            write.GetCachedWriter().CompleteWriting();
            return bytes;
        }

        // Reads into an existing constant. The arrays and the clip are placed in the given
        // allocator, so it must outlive the constant; the tests declare the allocator first, which
        // destroys it last.
        void Read(const dynamic_array<uint8_t>& bytes, ClipMuscleConstant& muscle, RuntimeBaseAllocator& allocator)
        {
            MuscleHolder holder{&muscle};
            MemoryCacheReader source(bytes);
            StreamedReadTransfer read(0, kMemTempAlloc);
            read.SetUserData(&allocator);
            // The reader is limited to the byte count of the buffer, which the tests with
            // shortened streams depend on.
            read.GetCachedReader().InitRead(source, 0, bytes.size());
            read.Transfer(holder, "Base");
        }

        // Human pose: root xform, look-at position and weight, 4 goals, two hands, 55 + 21 DoFs.
        constexpr size_t kGoalBytes = 40 + 8 + 12 + 4;
        // One hand: 40 for its xform (3 + 4 + 3 floats), a count of 4, 20 floats and 16 more
        // bytes, 140 in total.
        constexpr size_t kHandBytes = 40 + 4 + 20 * 4 + 16;
        // With 64 bytes for each goal and 140 for each hand this comes to 1088. Counts precede the
        // two DoF arrays but not the goals or hands. The index array offset built on it is 1088 +
        // 160 + 12 + 32 + 24 = 1316, so a field added to the pose or the clip has to be added to
        // these sums too.
        constexpr size_t kPoseBytes = 40 + 12 + 16 + 4 + 4 * kGoalBytes + 2 * kHandBytes + 4 + 55 * 4 + 4 + 21 * 12;
        // With an empty clip: three counts, curve count and the dense clip's four fields.
        constexpr size_t kIndexArrayAt = kPoseBytes + 4 * 40 + 12 + (4 + 4 + 16 + 4 + 4) + 6 * 4;
        // The clip below adds two data words, two samples and a constant.
        constexpr size_t kFilledClipBytes = 8 + 8 + 4;
    }

    // Marks the last entries of several arrays and leaves other fields at their defaults, so that
    // a shift of even one element in the stream shows up after reading.
    TEST(ClipMuscleTransfer, StreamedFormRoundTripsWithFullStaticVectors)
    {
        memory::ChainedAllocator source(4096, kMemAnimation);
        // The constant and its clip are constructed inside the chained allocator, which owns their
        // memory; neither is deleted on its own.
        auto* muscle = new (source.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
        Clip* clip = new (source.Allocate(sizeof(Clip), 8)) Clip();
        muscle->m_Clip = clip;
        CreateBlobArray(clip->m_StreamedClip.data, 2, source);
        const float infinity = std::numeric_limits<float>::infinity();
        // The streamed data are raw words and not floats, so the bits are copied in. Infinity
        // still compares equal to itself after the round trip, which a NaN would not.
        std::memcpy(&clip->m_StreamedClip.data[0], &infinity, 4);
        clip->m_StreamedClip.curveCount = 1;
        clip->m_DenseClip.m_FrameCount = 2;
        clip->m_DenseClip.m_CurveCount = 1;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        CreateBlobArray(clip->m_DenseClip.m_SampleArray, 2, source);
        clip->m_DenseClip.m_SampleArray[1] = 4.5f;
        CreateBlobArray(clip->m_ConstantClip.data, 1, source);
        clip->m_ConstantClip.data[0] = -2.0f;
        CreateBlobArray(muscle->m_ValueArrayDelta, 1, source);
        muscle->m_ValueArrayDelta[0].m_Stop = 3.0f;
        // Slot 20 is the last of the 21 entries, just as goal 3 below is the last of four.
        muscle->m_DeltaPose.m_TDoFArray[20] = Float3(1, 2, 3);
        muscle->m_DeltaPose.m_RightHandPose.m_Grab = 0.5f;
        muscle->m_DeltaPose.m_GoalArray[3].m_HintWeightT = 0.25f;
        muscle->m_StopX.t = Float3(0, 0, 5);
        muscle->m_IndexArray[7] = 2;
        muscle->m_CycleOffset = 0.3f;
        muscle->m_LoopTime = true;
        muscle->m_HeightFromFeet = true;

        dynamic_array<uint8_t> bytes = Write(*muscle, nullptr);
        int32_t indexCount;
        // The filled clip precedes the index array and moves it by 20 bytes, from 1316 to 1336.
        // Finding 200 there confirms the layout of the fields before it.
        std::memcpy(&indexCount, bytes.data() + kIndexArrayAt + kFilledClipBytes, 4);
        EXPECT_EQ(200, indexCount);
        // After the index array come a count with one 8-byte delta, an empty array's count and the
        // flags: 1336 + 804 + 12 + 4 + 12 = 2168 bytes.
        EXPECT_EQ(kIndexArrayAt + kFilledClipBytes + 4 + 800 + (4 + 8) + 4 + 12, bytes.size())
            << "eleven flags padded to 12";

        memory::ChainedAllocator target(4096, kMemAnimation);
        ClipMuscleConstant back;
        Read(bytes, back, target);
        ASSERT_FALSE(back.m_Clip.IsNull());
        EXPECT_EQ(2u, back.m_Clip->m_StreamedClip.data.size());
        EXPECT_EQ(infinity, *reinterpret_cast<float*>(&back.m_Clip->m_StreamedClip.data[0]));
        EXPECT_EQ(4.5f, back.m_Clip->m_DenseClip.m_SampleArray[1]);
        EXPECT_EQ(30.0f, back.m_Clip->m_DenseClip.m_SampleRate);
        EXPECT_EQ(-2.0f, back.m_Clip->m_ConstantClip.data[0]);
        EXPECT_EQ(3.0f, back.m_ValueArrayDelta[0].m_Stop);
        EXPECT_EQ(3.0f, back.m_DeltaPose.m_TDoFArray[20].z);
        EXPECT_EQ(0.5f, back.m_DeltaPose.m_RightHandPose.m_Grab);
        EXPECT_EQ(0.25f, back.m_DeltaPose.m_GoalArray[3].m_HintWeightT);
        EXPECT_EQ(5.0f, back.m_StopX.t.z);
        // Never set above: the scale defaults to one, and unused index slots, checked below,
        // default to -1.
        EXPECT_EQ(1.0f, back.m_StopX.s.y);
        EXPECT_EQ(2, back.m_IndexArray[7]);
        EXPECT_EQ(-1, back.m_IndexArray[199]);
        // Exact comparison is right even for 0.3, because the float's bits are carried over
        // without arithmetic.
        EXPECT_EQ(0.3f, back.m_CycleOffset);
        EXPECT_TRUE(back.m_LoopTime);
        EXPECT_TRUE(back.m_HeightFromFeet);
        EXPECT_TRUE(back.m_KeepOriginalPositionY);
        EXPECT_FALSE(back.m_Mirror);
    }

    // First a null clip has to come back as an allocated, empty one; then a hand-built stream
    // carries one index entry more than the static vector can hold.
    TEST(ClipMuscleTransfer, MissingClipWritesAnEmptyOneAndOversizedStaticVectorsAreCut)
    {
        ClipMuscleConstant empty;
        dynamic_array<uint8_t> bytes = Write(empty, nullptr);
        memory::ChainedAllocator target(4096, kMemAnimation);
        ClipMuscleConstant back;
        // A value other than the default, so the 1 expected below can only come from the stream
        // and not from the constructor.
        back.m_StopTime = 9.0f;
        Read(bytes, back, target);
        ASSERT_FALSE(back.m_Clip.IsNull());
        EXPECT_EQ(0u, back.m_Clip->m_StreamedClip.data.size());
        EXPECT_EQ(1.0f, back.m_StopTime) << "fields after the clip stay in step";

        // An index array claiming 201 entries keeps 200 and skips the surplus one.
        dynamic_array<uint8_t> grown(kMemTempAlloc);
        // The new stream is spliced together: the 1316 bytes before the index array, a count of
        // 201, the entries 0 to 200, and the original tail after its own 804-byte array.
        grown.assign(bytes.begin(), bytes.begin() + kIndexArrayAt);
        const int32_t count = 201;
        grown.insert(grown.end(), reinterpret_cast<const uint8_t*>(&count),
            reinterpret_cast<const uint8_t*>(&count) + 4);
        for (int32_t i = 0; i < 201; ++i)
            grown.insert(grown.end(), reinterpret_cast<const uint8_t*>(&i), reinterpret_cast<const uint8_t*>(&i) + 4);
        grown.insert(grown.end(), bytes.begin() + kIndexArrayAt + 4 + 800, bytes.end());
        // The flags are the last 12 bytes, so this is the first of them. It reads back as true
        // only if the reader consumed the surplus entry; otherwise the value 200 would be taken
        // for the next array's count and the rest would shift.
        grown[grown.size() - 12] = 1;  // m_Mirror
        ClipMuscleConstant cut;
        Read(grown, cut, target);
        // Each entry equals its slot number, so 199 in the last slot shows that the first 200 were
        // kept.
        EXPECT_EQ(199, cut.m_IndexArray[199]);
        EXPECT_TRUE(cut.m_Mirror);
        EXPECT_TRUE(cut.m_StartAtOrigin);
    }

    // Calls the conversions directly, without a stream, on data where each value equals its
    // original slot. A result therefore tells which slot it was taken from.
    TEST(ClipMuscleTransfer, OlderVersionsConvertLoopFlagsIndexSlotsAndTranslationDoFs)
    {
        struct Case
        {
            int32_t version;
            // Expected value of slot 51. Below version 3 it is 48, because the slots from 51 on
            // take their value from three places earlier.
            int32_t index51;
            bool loopTime;
        };
        for (const Case& c : {Case{1, 48, true}, Case{2, 48, false}, Case{3, 51, false}})
        {
            ClipMuscleConstant muscle;
            for (int i = 0; i < kClipMuscleIndexCount; ++i)
                muscle.m_IndexArray[i] = i;
            // m_LoopTime stays at its default of false, so a true result must come from the
            // conversion. Only version 1 is expected to give one.
            muscle.m_LoopBlend = true;
            muscle.ConvertFromVersion(c.version);
            EXPECT_EQ(c.loopTime, muscle.m_LoopTime) << c.version;
            EXPECT_EQ(50, muscle.m_IndexArray[50]) << c.version;
            EXPECT_EQ(c.index51, muscle.m_IndexArray[51]) << c.version;
            // The far end shifts by the same three: 48 + 148 = 196 for versions 1 and 2, and 51 +
            // 148 = 199 when version 3 leaves the array alone.
            EXPECT_EQ(c.index51 + 148, muscle.m_IndexArray[199]) << c.version;
        }

        human::HumanPose pose;
        for (int i = 0; i < human::kLastTDoF; ++i)
            pose.m_TDoFArray[i] = Float3(float(i), 0, 0);
        // With 19 stored entries the old slots 4, 5, 6 and 7 end up in 5, 9, 13 and 17, and the
        // last two are zeroed. Slot 9 must get the original 5 although slot 5 itself is
        // overwritten with 4, so the order of the moves matters.
        human::ConvertTDoFArrayFromVersion1(pose, 19);
        EXPECT_EQ(0.0f, pose.m_TDoFArray[20].x);
        EXPECT_EQ(0.0f, pose.m_TDoFArray[19].x);
        EXPECT_EQ(7.0f, pose.m_TDoFArray[17].x);
        EXPECT_EQ(6.0f, pose.m_TDoFArray[13].x);
        EXPECT_EQ(5.0f, pose.m_TDoFArray[9].x);
        EXPECT_EQ(4.0f, pose.m_TDoFArray[5].x);
        EXPECT_EQ(4.0f, pose.m_TDoFArray[4].x);

        // The entry count decides as well as the version: with 21 entries nothing is moved, and
        // slot 5 keeps its 1 instead of taking slot 4's value.
        human::HumanPose full;
        full.m_TDoFArray[5] = Float3(1, 1, 1);
        human::ConvertTDoFArrayFromVersion1(full, 21);
        EXPECT_EQ(1.0f, full.m_TDoFArray[5].x) << "a full array is current";
    }

    // Damages a valid stream in 500 ways and checks that no array comes back longer than the bytes
    // could have filled, whatever its count claims.
    TEST(ClipMuscleTransfer, DamagedStreamsNeverYieldArraysLargerThanTheirData)
    {
        memory::ChainedAllocator source(4096, kMemAnimation);
        ClipMuscleConstant muscle;
        Clip* clip = new (source.Allocate(sizeof(Clip), 8)) Clip();
        muscle.m_Clip = clip;
        CreateBlobArray(clip->m_StreamedClip.data, 12, source);
        CreateBlobArray(clip->m_DenseClip.m_SampleArray, 6, source);
        CreateBlobArray(muscle.m_ValueArrayDelta, 3, source);
        const dynamic_array<uint8_t> good = Write(muscle, nullptr);

        LogCapture quiet;
        // A fixed seed gives the same edits on each run, so a failing round can be repeated.
        // Unsigned arithmetic wraps by definition, and the shift drops the low bits, which are the
        // least random in a generator of this kind.
        uint32_t state = 7;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        for (int round = 0; round < 500; ++round)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            bytes.assign(good.begin(), good.end());
            // One to four bytes are overwritten, anywhere in the stream, counts included.
            for (int e = 0, edits = 1 + int(next() % 4); e < edits; ++e)
                bytes[next() % bytes.size()] = uint8_t(next());
            // About a third of the rounds also cut the stream to a random shorter length, which
            // may be zero. A clip is expected even then.
            if (next() % 3 == 0)
                bytes.resize_initialized(next() % bytes.size());
            memory::ChainedAllocator target(4096, kMemAnimation);
            ClipMuscleConstant back;
            Read(bytes, back, target);
            ASSERT_FALSE(back.m_Clip.IsNull());
            // Each bound is the element count times its streamed size, 4 bytes here and 8 for a
            // delta. The undamaged stream has 2236 bytes, so at most 559 words or 279 deltas could
            // pass.
            ASSERT_LE(back.m_Clip->m_StreamedClip.data.size() * 4, bytes.size());
            ASSERT_LE(back.m_Clip->m_DenseClip.m_SampleArray.size() * 4, bytes.size());
            ASSERT_LE(back.m_Clip->m_ConstantClip.data.size() * 4, bytes.size());
            ASSERT_LE(back.m_ValueArrayDelta.size() * 8, bytes.size());
            ASSERT_LE(back.m_ValueArrayReferencePose.size() * 4, bytes.size());
        }
    }

    namespace
    {
        // Finds a direct child by name, without descending further. A missing name gives an empty
        // iterator, which tests as false.
        TypeTreeIterator MuscleNode(const TypeTreeIterator& parent, const char* name)
        {
            for (TypeTreeIterator c = parent.Children(); c; c = c.Next())
                if (std::string(c.Name()) == name)
                    return c;
            return TypeTreeIterator();
        }

        // Runs the constant's own Transfer with a tree builder, so the tree follows the same field
        // order as the stream. The root is the constant itself, without the holder used by Write;
        // the bytes still match because the holder adds none.
        void BuildTree(ClipMuscleConstant& muscle, TypeTree& tree)
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", ClipMuscleConstant::GetTypeString(), &muscle, 0);
            muscle.Transfer(builder);
            builder.EndTransfer();
        }

        // Reads by walking the tree, so the versions stored in its nodes decide which conversions
        // run. A failed assertion only leaves this helper; the test goes on and is stopped by its
        // own check for a null clip.
        void ReadConverting(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, ClipMuscleConstant& muscle,
            RuntimeBaseAllocator& allocator)
        {
            MemoryCacheReader source(bytes);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
            read.SetUserData(&allocator);
            read.InitRead(source);
            ASSERT_EQ(1, read.BeginTransfer("Base", ClipMuscleConstant::GetTypeString(), nullptr, true));
            muscle.Transfer(read);
            read.EndTransfer();
        }
    }

    // Checks the generated tree first, then reads one unchanged byte stream several times while
    // the tree claims different versions.
    TEST(ClipMuscleTransfer, TypeTreeAndConvertingReadWithOlderVersions)
    {
        memory::ChainedAllocator source(4096, kMemAnimation);
        ClipMuscleConstant muscle;
        Clip* clip = new (source.Allocate(sizeof(Clip), 8)) Clip();
        muscle.m_Clip = clip;
        CreateBlobArray(clip->m_ConstantClip.data, 2, source);
        clip->m_ConstantClip.data[1] = 6.5f;
        CreateBlobArray(muscle.m_ValueArrayDelta, 1, source);
        muscle.m_ValueArrayDelta[0].m_Start = -1.0f;
        for (int i = 0; i < kClipMuscleIndexCount; ++i)
            muscle.m_IndexArray[i] = i;
        for (int i = 0; i < human::kLastTDoF; ++i)
            muscle.m_DeltaPose.m_TDoFArray[i] = Float3(float(i), 0, 0);
        muscle.m_StopX.q = Float4(0, 1, 0, 0);
        muscle.m_LoopBlend = true;
        muscle.m_HeightFromFeet = true;
        const dynamic_array<uint8_t> bytes = Write(muscle, nullptr);

        TypeTree tree;
        BuildTree(muscle, tree);
        EXPECT_EQ(3, tree.Root().GetNode().version);
        TypeTreeIterator indexArray = MuscleNode(tree.Root(), "m_IndexArray");
        ASSERT_TRUE(indexArray);
        EXPECT_STREQ("staticvector", indexArray.Type());
        EXPECT_STREQ("int", MuscleNode(MuscleNode(indexArray, "Array"), "data").Type());
        TypeTreeIterator clipNode = MuscleNode(tree.Root(), "m_Clip");
        ASSERT_TRUE(clipNode);
        EXPECT_STREQ("OffsetPtr", clipNode.Type());
        EXPECT_STREQ("Clip", MuscleNode(clipNode, "data").Type());
        EXPECT_STREQ("xform", MuscleNode(tree.Root(), "m_StopX").Type());
        EXPECT_STREQ("float4", MuscleNode(MuscleNode(tree.Root(), "m_StopX"), "q").Type());
        TypeTreeIterator pose = MuscleNode(tree.Root(), "m_DeltaPose");
        EXPECT_EQ(2, pose.GetNode().version);

        // Every float3 and float4 node is marked as a vector-like math value; other fields are not.
        TypeTreeIterator goal = MuscleNode(MuscleNode(MuscleNode(pose, "m_GoalArray"), "Array"), "data");
        const struct
        {
            TypeTreeIterator node;
            uint32_t flags;
        } marks[] = {
            {MuscleNode(tree.Root(), "m_AverageSpeed"), 0x200000},
            {MuscleNode(MuscleNode(tree.Root(), "m_StopX"), "t"), 0x200000},
            {MuscleNode(pose, "m_LookAtWeight"), 0x200000},
            {MuscleNode(goal, "m_HintT"), 0x200000},
            {MuscleNode(MuscleNode(goal, "m_X"), "q"), 0x200000},
            {MuscleNode(MuscleNode(MuscleNode(pose, "m_TDoFArray"), "Array"), "data"), 0x200000},
            {MuscleNode(tree.Root(), "m_StopX"), 0},
            {MuscleNode(tree.Root(), "m_StartTime"), 0},
            {MuscleNode(goal, "m_WeightT"), 0},
            {MuscleNode(MuscleNode(indexArray, "Array"), "data"), 0},
            {MuscleNode(MuscleNode(MuscleNode(pose, "m_DoFArray"), "Array"), "data"), 0},
        };
        for (size_t i = 0; i < std::size(marks); ++i)
        {
            // Checked before the node is read, since a misspelt or missing field gives an empty
            // iterator.
            ASSERT_TRUE(marks[i].node) << i;
            EXPECT_EQ(marks[i].flags, marks[i].node.GetNode().metaFlags) << marks[i].node.Name() << " " << i;
        }

        // The two versions written into the tree, followed by the values expected after reading.
        struct Case
        {
            int16_t muscleVersion;
            int16_t poseVersion;
            int32_t index51;
            bool loopTime;
            float tdof5;
        };
        // Version 2 only shifts the indices (51 - 3 = 48), while version 1 also sets m_LoopTime
        // from the blend flag.
        for (const Case& c : {Case{3, 2, 51, false, 5.0f}, Case{2, 2, 48, false, 5.0f}, Case{1, 1, 48, true, 5.0f}})
        {
            // Only the tree changes, not the bytes. Both versions are set in each case because the
            // tree is shared and keeps the values of the previous one.
            tree.Root().GetNodeMutable().version = c.muscleVersion;
            MuscleNode(tree.Root(), "m_DeltaPose").GetNodeMutable().version = c.poseVersion;
            memory::ChainedAllocator target(4096, kMemAnimation);
            ClipMuscleConstant back;
            ReadConverting(tree, bytes, back, target);
            ASSERT_FALSE(back.m_Clip.IsNull()) << c.muscleVersion;
            ASSERT_EQ(2u, back.m_Clip->m_ConstantClip.data.size());
            EXPECT_EQ(6.5f, back.m_Clip->m_ConstantClip.data[1]);
            ASSERT_EQ(1u, back.m_ValueArrayDelta.size());
            EXPECT_EQ(-1.0f, back.m_ValueArrayDelta[0].m_Start);
            EXPECT_EQ(1.0f, back.m_StopX.q.y);
            EXPECT_TRUE(back.m_HeightFromFeet);
            EXPECT_EQ(c.index51, back.m_IndexArray[51]) << c.muscleVersion;
            EXPECT_EQ(50, back.m_IndexArray[50]);
            EXPECT_EQ(c.loopTime, back.m_LoopTime) << c.muscleVersion;
            // The stream holds 21 entries, so even pose version 1 keeps 5 here; the conversion for
            // 19 entries would have put 4 in this slot.
            EXPECT_EQ(c.tdof5, back.m_DeltaPose.m_TDoFArray[5].x)
                << "a version-1 pose with all 21 entries is left alone";
        }
    }
}  // namespace ClipMuscleTransferTests
