// Shared by the legacy animation component's stream fuzz target and its mutation test: bytes are
// read as the component's streamed form into a fresh component, which is woken, asked for its
// states and played; what was accepted must write back the same after a second read.
#pragma once

#include <vector>

#include "Modules/Animation/Animation.h"
#include "Modules/Animation/AnimationState.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Testing/FuzzSupport.h"

namespace animation_component_fuzz
{
    inline Animation& NewAnimation()
    {
        return *static_cast<Animation*>(
            Object::Produce(TypeOf<Animation>(), TypeOf<Animation>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    inline std::vector<uint8_t> WriteAnimationBytes(Animation& animation)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        animation.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    inline void ReadAnimationBytes(Animation& animation, const uint8_t* data, size_t size)
    {
        dynamic_array<uint8_t> input(kMemTempAlloc);
        input.assign(data, data + size);
        MemoryCacheReader source(input);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, size);
        animation.VirtualTransfer(read);
        read.GetCachedReader().End();
    }

    // Seeds from a component with every setting away from its default, and one with none.
    inline fuzz_support::Seeds Seeds(const std::vector<int32_t>& clipIDs)
    {
        fuzz_support::Seeds seeds;
        Animation& animation = NewAnimation();
        Animation::Clips clips;
        for (int32_t id : clipIDs)
            clips.push_back(PPtr<AnimationClip>::FromInstanceID(id));
        animation.SetClips(clips);
        if (!clipIDs.empty())
            animation.SetClip(PPtr<AnimationClip>::FromInstanceID(clipIDs[0]));
        animation.SetWrapMode(4);
        animation.SetPlayAutomatically(false);
        animation.SetAnimatePhysics(true);
        animation.SetCullingType(Animation::kBasedOnRenderers);
        seeds.push_back(WriteAnimationBytes(animation));
        animation.Reset();
        seeds.push_back(WriteAnimationBytes(animation));
        Object::DestroyObject(&animation);
        return seeds;
    }

    // False when the accepted data does not write back the same after a second read.
    inline bool Run(const uint8_t* data, size_t size)
    {
        Animation& animation = NewAnimation();
        ReadAnimationBytes(animation, data, size);
        animation.AwakeFromLoad(0);
        const int32_t count = animation.GetStateCount();
        for (int32_t i = 0; i < count; ++i)
            animation.Play(animation.GetStateAt(i)->GetName(), i % 2 == 0 ? Animation::kStopAll : Animation::kQueue);
        animation.UpdateAnimation(0.5);
        animation.Sample();
        const std::vector<uint8_t> once = WriteAnimationBytes(animation);
        Object::DestroyObject(&animation);
        Animation& again = NewAnimation();
        ReadAnimationBytes(again, once.data(), once.size());
        const bool stable = WriteAnimationBytes(again) == once;
        Object::DestroyObject(&again);
        return stable;
    }
}
