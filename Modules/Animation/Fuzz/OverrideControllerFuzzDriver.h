// Shared by the override controller stream fuzz target and its mutation test: bytes are read as
// an override controller's streamed form, woken and queried; what was accepted must write back
// the same after a second read.
#pragma once

#include <vector>

#include "Modules/Animation/AnimatorController/AnimatorOverrideController.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Testing/FuzzSupport.h"

namespace override_controller_fuzz
{
    inline std::vector<uint8_t> WriteOverrideBytes(AnimatorOverrideController& controller)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        controller.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    inline void ReadOverrideBytes(AnimatorOverrideController& controller, const uint8_t* data, size_t size)
    {
        dynamic_array<uint8_t> input(kMemTempAlloc);
        input.assign(data, data + size);
        MemoryCacheReader source(input);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, size);
        controller.VirtualTransfer(read);
        read.GetCachedReader().End();
    }

    inline fuzz_support::Seeds Seeds(AnimatorOverrideController& controller)
    {
        fuzz_support::Seeds seeds;
        controller.SetName("Override");
        controller.GetClips().clear();
        for (int32_t i = 0; i < 3; ++i)
        {
            AnimationClipOverride pair;
            pair.m_OriginalClip = PPtr<AnimationClip>::FromInstanceID(2 * i + 2);
            pair.m_OverrideClip = PPtr<AnimationClip>::FromInstanceID(2 * i + 4);
            controller.GetClips().push_back(pair);
        }
        seeds.push_back(WriteOverrideBytes(controller));
        controller.GetClips().clear();
        seeds.push_back(WriteOverrideBytes(controller));
        return seeds;
    }

    // False when the accepted data does not write back the same after a second read.
    inline bool Run(AnimatorOverrideController& controller, const uint8_t* data, size_t size)
    {
        ReadOverrideBytes(controller, data, size);
        controller.AwakeFromLoad(0);
        controller.GetAnimationSetBindings();
        controller.GetDependencyClips();
        controller.GetAnimationClips();
        const std::vector<uint8_t> once = WriteOverrideBytes(controller);
        ReadOverrideBytes(controller, once.data(), once.size());
        return WriteOverrideBytes(controller) == once;
    }
}
