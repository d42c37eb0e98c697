// Shared by the clip stream fuzz target and its mutation test: bytes are read as a clip's streamed
// form; an accepted compiled clip is sampled at several times and its root motion evaluated.
#pragma once

#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/MuscleClipMotion.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Testing/FuzzSupport.h"
#include "Tools/ClipBuilder/ClipBuilder.h"

namespace clip_fuzz
{
    // CompleteWriting has to come before the copy so that the cached writer's pending bytes reach
    // the buffer. The copy lets the result outlive the temporary allocation.
    inline std::vector<uint8_t> WriteClipBytes(AnimationClip& clip)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        clip.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // A plain clip with streamed, dense and constant curves driving motion, root and feet; the same
    // compressed; one with no compiled curves.
    inline fuzz_support::Seeds Seeds(AnimationClip& clip)
    {
        fuzz_support::Seeds seeds;
        std::vector<AnimationCurve> curves(3);
        for (size_t i = 0; i < curves.size(); ++i)
        {
            // The three curves differ in shape and key times: curve 0 goes 0, 1, 0 with its middle
            // key at 0.4, curve 2 goes 2, 1, -2 with its middle key at 0.6.
            curves[i].AddKey(Keyframe(0.0f, float(i)));
            curves[i].AddKey(Keyframe(0.4f + 0.1f * float(i), 1.0f));
            curves[i].AddKey(Keyframe(1.0f, -float(i)));
        }
        clip_builder::ClipSource source;
        // These are pointers into the vector, so curves must not be resized before the clip is
        // built.
        source.streamed = {&curves[0], &curves[1], &curves[2]};
        source.denseCurveCount = 2;
        // Six samples for two dense curves make three frames. With three streamed and two constant
        // curves the clip has 3 + 2 + 2 = 7 curves.
        source.denseSamples = {0, 1, 2, 3, 4, 5};
        source.constants = {0.5f, 1.0f};
        // Must run before the build: the new data comes from the clip's own allocator, and
        // releasing later would take it away as well.
        clip.ReleaseCompiledData();
        kinetra::clip::ClipMuscleConstant* muscle = clip_builder::BuildMuscleClip(source, clip.GetClipAllocator());
        // Spreads 28 index entries over the 7 curves, so no entry points past the end: 6 maps to
        // 6, 7 back to 0 and 27 to 6.
        for (int e = 0; e < 28; ++e)
            muscle->m_IndexArray[e] = e % 7;
        muscle->m_LoopTime = true;
        muscle->m_LoopBlend = true;
        muscle->m_HeightFromFeet = true;
        // One delta for each of the 7 compiled curves.
        kinetra::CreateBlobArray(muscle->m_ValueArrayDelta, 7, clip.GetClipAllocator());
        clip.SetMuscleClip(muscle, 4096);
        QuaternionCurve rotation;
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
        // A unit quaternion, since 0.6 squared plus 0.8 squared is 1.
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
        clip.GetRotationCurves().assign(1, rotation);
        FloatCurve floatCurve;
        floatCurve.attribute = "RootT.x";
        floatCurve.curve = curves[0];
        clip.GetFloatCurves().assign(1, floatCurve);
        clip.GetEvents().resize(1);
        seeds.push_back(WriteClipBytes(clip));
        clip.SetCompressed(true);
        seeds.push_back(WriteClipBytes(clip));
        clip.SetCompressed(false);
        // Drops only the compiled form; the rotation and float curves set above are still there
        // for the last seed.
        clip.ReleaseCompiledData();
        seeds.push_back(WriteClipBytes(clip));
        return seeds;
    }

    // Returns a sum of what was read so the work is not optimised away.
    inline float Run(AnimationClip& clip, const uint8_t* data, size_t size)
    {
        // The clip is reused between inputs, so the compiled data of the previous one has to go
        // before the next read.
        clip.ReleaseCompiledData();
        dynamic_array<uint8_t> input(kMemTempAlloc);
        input.assign(data, data + size);
        MemoryCacheReader source(input);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, size);
        clip.VirtualTransfer(read);
        read.GetCachedReader().End();
        // A clip read without a compiled form (or with a damaged one) compiles from its curves.
        clip.EnsureCompiled();
        const kinetra::clip::ClipMuscleConstant* muscle = clip.GetMuscleClip();
        // Without compiled curves there is nothing to sample. Returning here also comes before any
        // of the heap objects exist.
        if (muscle == nullptr || muscle->m_Clip.IsNull())
            return 0.0f;
        const kinetra::clip::Clip& compiled = *muscle->m_Clip;
        kinetra::memory::HeapAllocator heap(kMemAnimation);
        // One sampling memory serves both outputs and is kept across the times, so later samples
        // run with the state left by earlier ones.
        kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(compiled, heap);
        kinetra::clip::ClipOutput* current = kinetra::clip::CreateClipOutput(compiled, heap);
        kinetra::clip::ClipOutput* previous = kinetra::clip::CreateClipOutput(compiled, heap);
        float sum = 0.0f;
        const uint32_t count = kinetra::clip::GetClipCurveCount(compiled);
        // The times jump forwards, backwards and below zero, so sampling cannot rely on steady
        // progress. The repeated 0.2 is reached once from 1.7 and once from -1.0.
        const float times[] = {0.0f, 0.3f, 1.7f, 0.2f, -1.0f, 0.2f};
        for (float t : times)
        {
            // The previous pose is taken 0.1 earlier, so time 1.7 pairs with 1.6 and time 0 with
            // -0.1. These times must agree with those put into the input below, because the root
            // motion is evaluated from both.
            kinetra::clip::SampleClipCurves(compiled, t - 0.1f, *memory, *previous);
            kinetra::clip::SampleClipCurves(compiled, t, *memory, *current);
            for (uint32_t i = 0; i < count; ++i)
                sum += current->values[i];
            kinetra::clip::ClipInput in;
            in.previousTime = t - 0.1f;
            in.time = t;
            in.addWholeCycles = true;
            kinetra::clip::MotionOutput motion;
            kinetra::clip::RootMotionOutput root;
            kinetra::clip::EvaluateClipRootMotion(*muscle, in, previous->values, current->values, nullptr, motion, root,
                true, kinetra::clip::kRootMotionLoop);
            sum += motion.deltaPosition.x + root.rootX.t.y;
        }
        // Memory and outputs are returned to the heap that created them.
        kinetra::clip::DestroyClipMemory(memory, heap);
        kinetra::clip::DestroyClipOutput(current, heap);
        kinetra::clip::DestroyClipOutput(previous, heap);
        return sum;
    }
}
