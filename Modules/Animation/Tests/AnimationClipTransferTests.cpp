// The AnimationClip's stored form: streamed round trips (plain and compressed rotation curves), the
// type tree, older data through the converting reader, and damaged compiled clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"
#include "Tools/ClipBuilder/ClipBuilder.h"

namespace
{
    // AnimatorCurve uses this type unless told otherwise; the renaming test passes another id to
    // get a curve that must be left alone.
    constexpr int32_t kAnimatorTypeID = 95;

    // Runs the clip's own transfer through a streamed writer. The flags shape the layout, so a
    // reader has to be given the same ones.
    dynamic_array<uint8_t> WriteClip(AnimationClip& clip, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(flags);
        write.GetCachedWriter().InitWrite(sink);
        clip.VirtualTransfer(write);
        // The cached writer must finish before the bytes are returned, or data still in its cache
        // could be absent from them.
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // Streamed data carries no field names: values are matched by order alone, so one field too
    // many or too few shifts whatever follows.
    void ReadClip(AnimationClip& clip, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(flags, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        clip.VirtualTransfer(read);
    }

    // Plays an older file being loaded. The stub describes its layout as a type tree, writes its
    // bytes through the same Transfer method, and the target clip then reads those bytes with the
    // tree as a guide, matching fields by name. The stub must not change between the two passes,
    // or tree and bytes would disagree.
    template<class T>
    void ConvertingRead(T& stored, AnimationClip& target)
    {
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            // The stub's Transfer is called directly, so the root node is opened and closed by
            // hand here. The tests that call VirtualTransfer on a real clip with a builder don't
            // need this.
            builder.BeginTransfer("Base", "AnimationClip", &stored, 0);
            stored.Transfer(builder);
            builder.EndTransfer();
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            stored.Transfer(write);
            write.GetCachedWriter().CompleteWriting();
        }
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        // The reader works from the tree and the byte buffer, so both have to outlive it; they are
        // declared before it for that reason.
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        read.InitRead(source);
        target.VirtualTransfer(read);
    }

    // A unit quaternion for a turn about y, in x, y, z, w order, with the angle in radians. For
    // 0.8 the y part is sin(0.4), about 0.389.
    Quaternionf AxisAngleY(float angle)
    {
        return Quaternionf(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
    }

    // One key is enough, since the conversions under test look at the attribute name and the
    // class, not at the values.
    FloatCurve AnimatorCurve(const char* attribute, int32_t typeID = kAnimatorTypeID)
    {
        FloatCurve curve;
        curve.attribute = attribute;
        curve.classID = ClassPointerFromPersistentTypeID(typeID);
        curve.curve.AddKey(Keyframe(0.0f, 1.0f));
        return curve;
    }

    class AnimationClipTransferTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override { kinetra::InitializeMuscleCurveNames(); }
        // The fixture owns the clips that NewClip hands out and destroys them while the muscle
        // curve names still exist.
        void TearDown() override
        {
            for (AnimationClip* clip : clips)
                DestroyObjectHighLevel(clip);
            kinetra::CleanupMuscleCurveNames();
        }
        // The vector holds pointers, so a returned reference stays valid when later clips make the
        // vector grow.
        AnimationClip& NewClip()
        {
            clips.push_back(Physics2DTests::Produce<AnimationClip>());
            return *clips.back();
        }
        // A clip with one of every curve kind, events, bounds and a compiled clip of two curves.
        AnimationClip& FullClip()
        {
            AnimationClip& clip = NewClip();
            clip.SetName("Run");
            QuaternionCurve rotation;
            rotation.path = "Hips";
            // Keys at 0, 0.5 and 1 with angles 0, 0.4 and 0.8. The round-trip tests look at the
            // last one.
            for (int k = 0; k < 3; ++k)
            {
                KeyframeTpl<Quaternionf> key(0.5f * float(k), AxisAngleY(0.4f * float(k)));
                // The slopes are set outright to zero quaternions, so the stored curve has known
                // values in these fields.
                key.inSlope = key.outSlope = Quaternionf(0, 0, 0, 0);
                rotation.curve.AddKey(key);
            }
            clip.GetRotationCurves().push_back(rotation);
            Vector3Curve position;
            position.path = "Hips/Spine";
            position.curve.AddKey(KeyframeTpl<Vector3f>(0.25f, Vector3f(1, 2, 3)));
            clip.GetPositionCurves().push_back(position);
            clip.GetEulerCurves().push_back(position);
            clip.GetScaleCurves().push_back(position);
            clip.GetFloatCurves().push_back(AnimatorCurve("RootT.x"));
            PPtrCurve references;
            references.attribute = "m_Sprite";
            references.curve.resize(2);
            // Entry 0 keeps its default time, so the 0.5 read back from entry 1 shows that the
            // entries are kept apart and in order.
            references.curve[1].time = 0.5f;
            clip.GetPPtrCurves().push_back(references);
            AnimationEvent event;
            event.time = 0.75f;
            event.functionName = "Step";
            clip.GetEvents().push_back(event);
            clip.SetSampleRate(30.0f);
            clip.SetWrapMode(2);
            clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
            clip.SetHasGenericRootTransform(true);
            clip.GetBindingConstant().genericBindings.resize(2);
            // Binding 0 stays at its defaults. The remapping test relies on this: it shows up
            // there as the reference 0.
            clip.GetBindingConstant().genericBindings[1].path = 0x1234;

            curves.clear();
            // Both elements are made before their addresses go into the source below, because
            // growing the vector later would leave those pointers dangling. Another FullClip call
            // refills the same member, so after it the curves belong to the newest clip.
            curves.resize(2);
            curves[0].AddKey(Keyframe(0.0f, 1.0f));
            curves[0].AddKey(Keyframe(1.0f, 3.0f));
            curves[1].AddKey(Keyframe(0.5f, -2.0f));
            clip_builder::ClipSource source;
            // Two streamed curves and one constant make three outputs: indices 0 and 1 are
            // streamed, index 2 is the constant 4. The sampling check and the damaged-index case
            // both count on this layout.
            source.streamed = {&curves[0], &curves[1]};
            source.constants = {4.0f};
            kinetra::clip::ClipMuscleConstant* muscle = clip_builder::BuildMuscleClip(source, clip.GetClipAllocator());
            // Gives one index slot a known curve, so the round trip can tell that the array was
            // read and not just left at its defaults.
            muscle->m_IndexArray[7] = 0;
            muscle->m_StopTime = 2.0f;
            muscle->m_LoopTime = true;
            // The size is recorded with the clip and decides the block a reader allocates. The
            // round trip looks for one block with a payload of exactly 6000.
            clip.SetMuscleClip(muscle, 6000);
            return clip;
        }

        std::vector<AnimationClip*> clips;
        std::vector<AnimationCurve> curves;
    };

    // Lists direct children only, so the fields inside m_Bounds or a curve don't appear. Flags are
    // appended in step with the names, so entry i of one belongs to entry i of the other; the
    // caller passes an empty vector.
    std::vector<std::string> TopLevelFields(const TypeTree& tree, std::vector<uint32_t>* flags = nullptr)
    {
        std::vector<std::string> names;
        for (TypeTreeIterator c = tree.Root().Children(); c; c = c.Next())
        {
            names.push_back(c.Name());
            if (flags)
                flags->push_back(c.GetNode().metaFlags);
        }
        return names;
    }

    // Looks at direct children and gives an empty iterator when no name matches.
    TypeTreeIterator FieldNode(const TypeTreeIterator& parent, const char* name)
    {
        for (TypeTreeIterator c = parent.Children(); c; c = c.Next())
            if (std::string(c.Name()) == name)
                return c;
        return TypeTreeIterator();
    }
}

TEST_F(AnimationClipTransferTest, StreamedRoundTripKeepsEveryFieldAndTheCompiledClipInOneBlock)
{
    AnimationClip& clip = FullClip();
    const dynamic_array<uint8_t> bytes = WriteClip(clip);
    // A second write of the same clip must give identical bytes. The comparison at the end of the
    // test depends on this, as it would mean nothing if writing altered the clip.
    EXPECT_EQ(bytes, WriteClip(clip)) << "writing does not change the clip";

    AnimationClip& back = NewClip();
    ReadClip(back, bytes);
    EXPECT_STREQ("Run", back.GetName());
    ASSERT_EQ(1u, back.GetRotationCurves().size());
    EXPECT_EQ("Hips", back.GetRotationCurves()[0].path);
    ASSERT_EQ(3, back.GetRotationCurves()[0].curve.GetKeyCount());
    // Exact equality is right here because plain keys are stored as raw floats. The compressed
    // form needs a tolerance.
    EXPECT_EQ(AxisAngleY(0.8f).y, back.GetRotationCurves()[0].curve.GetKey(2).value.y);
    ASSERT_EQ(1u, back.GetEulerCurves().size());
    ASSERT_EQ(1u, back.GetScaleCurves().size());
    ASSERT_EQ(1u, back.GetPositionCurves().size());
    EXPECT_EQ("Hips/Spine", back.GetPositionCurves()[0].path);
    ASSERT_EQ(1u, back.GetFloatCurves().size());
    EXPECT_EQ("RootT.x", back.GetFloatCurves()[0].attribute);
    EXPECT_EQ(kAnimatorTypeID, PersistentTypeIDOfClassPointer(back.GetFloatCurves()[0].classID));
    ASSERT_EQ(1u, back.GetPPtrCurves().size());
    EXPECT_EQ(0.5f, back.GetPPtrCurves()[0].curve[1].time);
    ASSERT_EQ(1u, back.GetEvents().size());
    EXPECT_EQ("Step", back.GetEvents()[0].functionName);
    EXPECT_EQ(30.0f, back.GetSampleRate());
    EXPECT_EQ(2, back.GetWrapMode());
    EXPECT_EQ(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), back.GetBounds());
    EXPECT_TRUE(back.HasGenericRootTransform());
    // FullClip leaves this flag alone, so it also shows that the true flag stored just before it
    // doesn't spill over.
    EXPECT_FALSE(back.HasMotionFloatCurves());
    ASSERT_EQ(2u, back.GetBindingConstant().genericBindings.size());
    EXPECT_EQ(0x1234u, back.GetBindingConstant().genericBindings[1].path);

    // The compiled clip: read into one block of the recorded size, and it samples as the original.
    const kinetra::clip::ClipMuscleConstant* muscle = back.GetMuscleClip();
    ASSERT_NE(nullptr, muscle);
    EXPECT_EQ(6000u, back.GetMuscleClipSize());
    EXPECT_EQ(1u, back.GetClipAllocator().GetBlockCount());
    EXPECT_EQ(6000u, back.GetClipAllocator().GetCurrentPayloadSize());
    EXPECT_EQ(0, muscle->m_IndexArray[7]);
    EXPECT_EQ(2.0f, muscle->m_StopTime);
    EXPECT_TRUE(muscle->m_LoopTime);
    kinetra::memory::HeapAllocator heap(kMemAnimation);
    kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(*muscle->m_Clip, heap);
    kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(*muscle->m_Clip, heap);
    // Sampling uses the clip that was read back, so offsets or counts damaged in storage would
    // show up as wrong values. Output 0 is compared with the source curve at the same time, output
    // 1 has a single key and so stays at -2, and output 2 is the constant.
    kinetra::clip::SampleClipCurves(*muscle->m_Clip, 0.5f, *memory, *output);
    EXPECT_FLOAT_EQ(curves[0].EvaluateClamp(0.5f), output->values[0]);
    EXPECT_FLOAT_EQ(-2.0f, output->values[1]);
    EXPECT_EQ(4.0f, output->values[2]);
    kinetra::clip::DestroyClipMemory(memory, heap);
    kinetra::clip::DestroyClipOutput(output, heap);
    // Covers the fields that the checks above don't name, since a value lost on reading would make
    // the second write differ.
    EXPECT_EQ(bytes, WriteClip(back)) << "the read clip writes the same bytes";
}

TEST_F(AnimationClipTransferTest, CompressedRotationCurvesReplaceTheStoredPlainOnes)
{
    AnimationClip& clip = FullClip();
    // The clip still holds its plain curves; the flag makes the writer store them in compressed
    // form.
    clip.SetCompressed(true);
    // Whatever the clip held, reading leaves one decompressed curve per compressed one.
    const dynamic_array<uint8_t> compressedBytes = WriteClip(clip);

    AnimationClip& back = NewClip();
    // Five curves are there before the read and one is expected after it, so appending (6) or
    // keeping the old ones (5) would both fail.
    back.GetRotationCurves().resize(5);
    ReadClip(back, compressedBytes);
    EXPECT_TRUE(back.IsCompressed());
    ASSERT_EQ(1u, back.GetRotationCurves().size());
    const AnimationCurveQuat& curve = back.GetRotationCurves()[0].curve;
    ASSERT_EQ(3, curve.GetKeyCount());
    // Compression loses precision in both times and values, hence the tolerance of 0.01 on each.
    EXPECT_NEAR(1.0f, curve.GetKey(2).time, 0.01f);
    EXPECT_NEAR(AxisAngleY(0.8f).y, curve.GetKey(2).value.y, 0.01f);

    // With the skip option nothing of the rotation curves is written, and nothing is read back.
    clip.SetCompressed(true);
    const dynamic_array<uint8_t> skipped = WriteClip(clip, AnimationClip::kSkipCompressedCurves);
    AnimationClip& none = NewClip();
    // The reader gets the same flag. Without it, it would look for a compressed list that isn't in
    // the bytes and read later fields from the wrong place.
    ReadClip(none, skipped, AnimationClip::kSkipCompressedCurves);
    EXPECT_TRUE(none.GetRotationCurves().empty());
    EXPECT_EQ(1u, none.GetEvents().size()) << "the later fields still line up";

    // The option removes the compressed field from the layout altogether, while the plain list
    // remains as a field even though it holds nothing.
    TypeTree tree;
    TypeTreeBuilder builder(tree, AnimationClip::kSkipCompressedCurves);
    clip.VirtualTransfer(builder);
    const std::vector<std::string> fields = TopLevelFields(tree);
    EXPECT_EQ(fields.end(), std::find(fields.begin(), fields.end(), "m_CompressedRotationCurves"));
    EXPECT_NE(fields.end(), std::find(fields.begin(), fields.end(), "m_RotationCurves"));
}

TEST_F(AnimationClipTransferTest, TypeTreeListsTheFieldsInOrderWithTheirFlags)
{
    AnimationClip& clip = FullClip();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    clip.VirtualTransfer(builder);
    EXPECT_EQ(AnimationClip::kClassVersion, tree.Root().GetNode().version);
    std::vector<uint32_t> flags;
    // The order is part of the format, because streamed reads go by position. A new or moved field
    // has to be changed here and in the transfer together.
    const std::vector<std::string> expected = {"m_Name", "m_Legacy", "m_Compressed", "m_UseHighQualityCurve",
        "m_RotationCurves", "m_CompressedRotationCurves", "m_EulerCurves", "m_PositionCurves", "m_ScaleCurves",
        "m_FloatCurves", "m_PPtrCurves", "m_SampleRate", "m_WrapMode", "m_Bounds", "m_MuscleClipSize", "m_MuscleClip",
        "m_ClipBindingConstant", "m_HasGenericRootTransform", "m_HasMotionFloatCurves", "m_Events"};
    EXPECT_EQ(expected, TopLevelFields(tree, &flags));
    // Looks a flag up by the position of its name in the expected list, so it relies on the
    // comparison above having matched and on the name being in that list.
    const auto flagsOf = [&](const char* name) {
        return flags[size_t(std::find(expected.begin(), expected.end(), name) - expected.begin())];
    };
    EXPECT_EQ(0x10u, flagsOf("m_Compressed") & 0x10u);
    EXPECT_EQ(0x10u, flagsOf("m_HasMotionFloatCurves") & 0x10u);
    EXPECT_EQ(0u, flagsOf("m_Legacy") & 0x10u);
    // These lists hold elements that may contain object references. The remapping test below
    // checks the same bit as seen from inside them.
    for (const char* list : {"m_RotationCurves", "m_PPtrCurves", "m_Events"})
        EXPECT_EQ(0x1u, flagsOf(list) & 0x1u) << list;
    // Three one-byte flags stand in a row, and the last one carries the alignment so that the
    // curve list after it starts on an aligned offset.
    EXPECT_NE(0u, flagsOf("m_UseHighQualityCurve") & TransferMetaFlags::AlignAfter);
    const TypeTreeIterator bounds = FieldNode(tree.Root(), "m_Bounds");
    EXPECT_EQ(std::string("AABB"), bounds.Type());
    EXPECT_EQ(0x200000u, FieldNode(bounds, "m_Extent").GetNode().metaFlags & 0x200000u);
    EXPECT_EQ(std::string("unsigned int"), FieldNode(tree.Root(), "m_MuscleClipSize").Type());
}

namespace
{
    // Older stored layouts: only the fields the conversions look at.
    struct StoredClip
    {
        // Written into the type tree by SetVersion, which is how the reading clip knows which
        // conversions apply.
        int32_t version = 5;
        core::string name = "Old";
        bool legacy = true;
        bool compressed = false;
        // When false the field is missing from the layout, which is a different case from a field
        // that holds some default value.
        bool storeAnimationType = false;
        int32_t animationType = 2;
        bool storeCompressedCurves = true;
        std::vector<CompressedAnimationCurve> compressedCurves;
        std::vector<FloatCurve> floatCurves;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            transfer.Transfer(legacy, "m_Legacy");
            // The older name of the compression flag. The current type tree calls it m_Compressed,
            // so a read by name alone would miss it.
            transfer.Transfer(compressed, "m_UseCompression");
            transfer.Align();
            // Leaves the field out of tree and bytes alike, since both passes run this same
            // method.
            if (storeCompressedCurves)
            {
                transfer.Transfer(compressedCurves, "m_CompressedRotationCurves");
                transfer.Align();
            }
            transfer.Transfer(floatCurves, "m_FloatCurves");
            transfer.Align();
            if (storeAnimationType)
                transfer.Transfer(animationType, "m_AnimationType");
        }
    };
}

TEST_F(AnimationClipTransferTest, OlderVersionsConvertLegacyFlagCompressionNameAndRootCurveNames)
{
    // The stub's stored legacy flag is true in each row, so the one false result can only come
    // from the conversion. Version 5 with type 2 turns the flag off; with type 1, or with no type
    // at all, it stays on. Version 6 has the same type 2 and ignores it.
    struct Case
    {
        const char* what;
        int32_t version;
        bool storeAnimationType;
        int32_t animationType;
        bool legacy;
    } legacyCases[] = {
        {"version 5 without an animation type", 5, false, 0, true},
        {"version 5 of type 2 over a stored legacy flag", 5, true, 2, false},
        {"version 5 of type 1", 5, true, 1, true},
        {"version 6 keeps its own flag", 6, true, 2, true},
    };
    for (const Case& c : legacyCases)
    {
        StoredClip stored;
        stored.version = c.version;
        stored.storeAnimationType = c.storeAnimationType;
        stored.animationType = c.animationType;
        AnimationClip& clip = NewClip();
        ConvertingRead(stored, clip);
        EXPECT_EQ(c.legacy, clip.IsLegacy()) << c.what;
        EXPECT_STREQ("Old", clip.GetName());
    }

    // Root-motion names: Animator curves of version 4 generic clips only, whole names only.
    StoredClip generic;
    generic.version = 4;
    // Four curves for four outcomes: the first and last are renamed, the second has a matching
    // name but belongs to another class, and the third merely begins with a matching name.
    generic.floatCurves = {AnimatorCurve("MotionQ.w"), AnimatorCurve("MotionT.x", 114), AnimatorCurve("MotionQ.wx"),
        AnimatorCurve("MotionT.y")};
    AnimationClip& renamed = NewClip();
    ConvertingRead(generic, renamed);
    ASSERT_EQ(4u, renamed.GetFloatCurves().size());
    EXPECT_EQ("RootQ.w", renamed.GetFloatCurves()[0].attribute);
    EXPECT_EQ("MotionT.x", renamed.GetFloatCurves()[1].attribute) << "another class";
    EXPECT_EQ("MotionQ.wx", renamed.GetFloatCurves()[2].attribute);
    EXPECT_EQ("RootT.y", renamed.GetFloatCurves()[3].attribute);

    // Copied while the version is still 4, so the muscle curve is the sole difference from the
    // clip whose curves were renamed.
    StoredClip human = generic;
    // The muscle curve comes last, yet the first curve must keep its name. The conversion
    // therefore has to look through the whole list before it renames anything.
    human.floatCurves.push_back(AnimatorCurve("Spine Front-Back"));
    AnimationClip& humanClip = NewClip();
    ConvertingRead(human, humanClip);
    EXPECT_EQ("MotionQ.w", humanClip.GetFloatCurves()[0].attribute) << "human motion keeps its names";

    // The same curves under a newer version, which shows that the version and not the names
    // triggers the renaming.
    generic.version = 6;
    AnimationClip& current = NewClip();
    ConvertingRead(generic, current);
    EXPECT_EQ("MotionQ.w", current.GetFloatCurves()[0].attribute);

    // The compression flag under its old name; compressed data without compressed curves leaves
    // the rotation curves alone, with them replaces them.
    StoredClip compressed;
    compressed.compressed = true;
    compressed.storeCompressedCurves = false;
    AnimationClip& untouched = NewClip();
    // Two empty curves act as a marker: they must survive when the data has no compressed list,
    // and give way to three when it has one.
    untouched.GetRotationCurves().resize(2);
    ConvertingRead(compressed, untouched);
    EXPECT_TRUE(untouched.IsCompressed());
    EXPECT_EQ(2u, untouched.GetRotationCurves().size());
    compressed.storeCompressedCurves = true;
    // Empty compressed curves will do, as the check is on how many curves come out, not on their
    // keys.
    compressed.compressedCurves.resize(3);
    AnimationClip& replaced = NewClip();
    replaced.GetRotationCurves().resize(2);
    ConvertingRead(compressed, replaced);
    EXPECT_EQ(3u, replaced.GetRotationCurves().size());
}

TEST_F(AnimationClipTransferTest, DamagedCompiledClipsAreDroppedWhileTheRestReads)
{
    AnimationClip& clip = FullClip();
    kinetra::clip::ClipMuscleConstant* muscle = const_cast<kinetra::clip::ClipMuscleConstant*>(clip.GetMuscleClip());
    // Each entry edits a compiled clip in memory in one way that the reader must reject. The
    // lambdas capture nothing, so they convert to plain function pointers.
    struct Damage
    {
        const char* what;
        void (*apply)(kinetra::clip::ClipMuscleConstant&);
    } damages[] = {
        {"index past the curves", [](kinetra::clip::ClipMuscleConstant& m) { m.m_IndexArray[20] = 3; }},
        {"index below -1", [](kinetra::clip::ClipMuscleConstant& m) { m.m_IndexArray[3] = -2; }},
        {"key naming a missing curve",
            [](kinetra::clip::ClipMuscleConstant& m) { m.m_Clip->m_StreamedClip.curveCount = 1; }},
        {"stream without its end",
            [](kinetra::clip::ClipMuscleConstant& m) { m.m_Clip->m_StreamedClip.data.count -= 2; }},
    };
    for (const Damage& d : damages)
    {
        // The damage is done in place, so every case starts from a fresh clip and can't inherit
        // the previous one.
        AnimationClip& source = FullClip();
        d.apply(*const_cast<kinetra::clip::ClipMuscleConstant*>(source.GetMuscleClip()));
        const dynamic_array<uint8_t> bytes = WriteClip(source);
        AnimationClip& back = NewClip();
        // Opened after the write and just before the read, so the count below covers errors from
        // reading alone.
        LogCapture log;
        ReadClip(back, bytes);
        // A rejected clip is dropped with a single error. The events are the last stored field, so
        // finding them intact shows that the reader still consumed the right number of bytes for
        // the damaged part.
        EXPECT_EQ(nullptr, back.GetMuscleClip()) << d.what;
        EXPECT_EQ(1u, log.CountOfType(LogType_Error)) << d.what;
        EXPECT_EQ(1u, back.GetEvents().size()) << d.what;
    }
    EXPECT_NE(nullptr, muscle);
}

namespace
{
    class RecordingIDFunctor : public GenerateIDFunctor
    {
    public:
        // Handing the old id back leaves the clip's references as they were; the functor just
        // notes what it was asked about.
        int32_t GenerateInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override
        {
            visited.push_back(oldInstanceID);
            // Once a reference arrives without the bit, the flag stays false for the rest of the
            // run.
            listFlags = listFlags && (metaFlags & 0x1) != 0;
            return oldInstanceID;
        }
        std::vector<int32_t> visited;
        bool listFlags = true;
    };
}

TEST_F(AnimationClipTransferTest, RemappingVisitsOnlyTheReferencesOfCurvesBindingsAndEvents)
{
    AnimationClip& clip = FullClip();
    // Each reference gets its own number, so the recorded sequence shows both which were visited
    // and in what order.
    clip.GetFloatCurves()[0].script = PPtr<MonoScript>::FromInstanceID(11);
    clip.GetPPtrCurves()[0].curve[0].value = PPtr<Object>::FromInstanceID(12);
    clip.GetPPtrCurves()[0].curve[1].value = PPtr<Object>::FromInstanceID(13);
    clip.GetPPtrCurves()[0].script = PPtr<MonoScript>::FromInstanceID(14);
    clip.GetBindingConstant().genericBindings[1].script = 15;
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>::FromInstanceID(16));
    clip.GetEvents()[0].objectReferenceParameter = PPtr<Object>::FromInstanceID(17);
    RecordingIDFunctor functor;
    PPtrRemapTransfer remap(0, &functor, false);
    clip.VirtualTransfer(remap);
    // This is transfer order, not the order of assignment. A reference curve yields its key values
    // (12, 13) before its script (14), and the 0 is the unset script of binding 0, so null
    // references are visited too.
    const std::vector<int32_t> expected = {11, 12, 13, 14, 0, 15, 16, 17};
    EXPECT_EQ(expected, functor.visited);
    EXPECT_TRUE(functor.listFlags) << "each reference is visited inside its list";
}
