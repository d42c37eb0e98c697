// The managed building blocks of playable graphs: value handles naming native playables and
// outputs, their wrappers, and the base classes of script-built assets and behaviours. The
// graph itself is native.
#pragma once

#include <limits>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::Playables
{
    // Equal exactly when address and version are equal; never asks the engine.
    struct PlayableHandle
    {
        System::IntPtr handle;
        uint32_t version;

        static PlayableHandle m_Null;
        static PlayableHandle get_Null() { return m_Null; }

        static bool CompareVersion(PlayableHandle lhs, PlayableHandle rhs)
        {
            return lhs.handle.value == rhs.handle.value && lhs.version == rhs.version;
        }
        static bool op_Equality(PlayableHandle x, PlayableHandle y) { return CompareVersion(x, y); }
        static bool op_Inequality(PlayableHandle x, PlayableHandle y) { return !CompareVersion(x, y); }
        bool Equals(PlayableHandle other) const { return CompareVersion(*this, other); }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const
        {
            const auto address = reinterpret_cast<uintptr_t>(handle.value);
            return int32_t(uint32_t(address) ^ uint32_t(uint64_t(address) >> 32)) ^ int32_t(version);
        }

        bool IsValid();
        System::Type* GetPlayableType();
        // The behaviour's fields follow the clip's float curves at the playable's local time.
        void SetAnimatedProperties(LudexEngine::Object* clip);
    };

    struct PlayableOutputHandle
    {
        System::IntPtr handle;
        uint32_t version;

        static PlayableOutputHandle m_Null;
        static PlayableOutputHandle get_Null() { return m_Null; }

        static bool CompareVersion(PlayableOutputHandle lhs, PlayableOutputHandle rhs)
        {
            return lhs.handle.value == rhs.handle.value && lhs.version == rhs.version;
        }
        static bool op_Equality(PlayableOutputHandle x, PlayableOutputHandle y) { return CompareVersion(x, y); }
        static bool op_Inequality(PlayableOutputHandle x, PlayableOutputHandle y) { return !CompareVersion(x, y); }
        bool Equals(PlayableOutputHandle other) const { return CompareVersion(*this, other); }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const
        {
            const auto address = reinterpret_cast<uintptr_t>(handle.value);
            return int32_t(uint32_t(address) ^ uint32_t(uint64_t(address) >> 32)) ^ int32_t(version);
        }
    };

    // A native playable graph, named like the handles.
    struct PlayableGraph
    {
        System::IntPtr handle;
        uint32_t version;
    };

    struct Playable
    {
        PlayableHandle m_Handle;

        static Playable m_NullPlayable;
        static void _cctor();
        static Playable get_Null();
        PlayableHandle GetHandle() const { return m_Handle; }
        bool Equals(Playable other) const { return PlayableHandle::CompareVersion(m_Handle, other.m_Handle); }
    };

    struct PlayableOutput
    {
        PlayableOutputHandle m_Handle;

        static PlayableOutput m_NullPlayableOutput;
        static void _cctor();
        static PlayableOutput get_Null();
        PlayableOutputHandle GetHandle() const { return m_Handle; }
        bool Equals(PlayableOutput other) const
        {
            return PlayableOutputHandle::CompareVersion(m_Handle, other.m_Handle);
        }
    };

    // The frame record handed to behaviour callbacks (the engine fills it; a fixed interop layout).
    struct FrameData
    {
        uint64_t frameId;
        double deltaTime;
        float weight;
        float effectiveWeight;
        double effectiveParentDelay;
        float effectiveParentSpeed;
        float effectiveSpeed;
        int32_t flags;
        PlayableOutput output;
    };

    // One output of a playable asset.
    struct OutputBinding
    {
        struct CreateOutput : System::MulticastDelegate
        {
            PlayableOutput Invoke(PlayableGraph graph, System::String* name)
            {
                return ostrel::InvokeDelegate<PlayableOutput>(this, graph, name);
            }
            OSTREL_DELEGATE_ASYNC
        };

        ostrel::Ref<System::String> name;
        ostrel::Ref<System::Type> sourceBindingType;
        ostrel::Ref<CreateOutput> createOutputMethod;

        static inline ostrel::Ref<ostrel::Array<OutputBinding>> noOutputs;
        // Starts with the value the initialiser stores, for reads that skip the initialiser check.
        static constinit inline double defaultDuration = std::numeric_limits<double>::infinity();
        static void _cctor();
    };

    struct PlayableAsset : ScriptableObject
    {
        OSTREL_DISPATCH(CreatePlayable) Playable CreatePlayableImpl(PlayableGraph graph, GameObject* owner);
        OSTREL_DISPATCH(get_duration) double get_durationImpl();
        OSTREL_DISPATCH(get_outputs) ostrel::Array<OutputBinding>* get_outputsImpl();

        // Called by the engine: the asset's playable (the null playable for a destroyed or unbound
        // asset), stored at the result address.
        static void Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* go,
            System::IntPtr ptr);
        // Called by the engine: the asset's duration, stored at the result address.
        static void Internal_GetPlayableAssetDuration(PlayableAsset* asset, System::IntPtr ptrToDouble);
    };

    struct PlayableBehaviour : System::Object
    {
        void _ctor() {}
        OSTREL_DISPATCH(OnGraphStart) void OnGraphStartImpl(Playable) {}
        OSTREL_DISPATCH(OnGraphStop) void OnGraphStopImpl(Playable) {}
        OSTREL_DISPATCH(OnPlayableCreate) void OnPlayableCreateImpl(Playable) {}
        OSTREL_DISPATCH(OnPlayableDestroy) void OnPlayableDestroyImpl(Playable) {}
        OSTREL_DISPATCH(OnBehaviourDelay) void OnBehaviourDelayImpl(Playable, FrameData) {}
        OSTREL_DISPATCH(OnBehaviourPlay) void OnBehaviourPlayImpl(Playable, FrameData) {}
        OSTREL_DISPATCH(OnBehaviourPause) void OnBehaviourPauseImpl(Playable, FrameData) {}
        OSTREL_DISPATCH(PrepareData) void PrepareDataImpl(Playable, FrameData) {}
        OSTREL_DISPATCH(PrepareFrame) void PrepareFrameImpl(Playable, FrameData) {}
        OSTREL_DISPATCH(ProcessFrame) void ProcessFrameImpl(Playable, FrameData, System::Object*) {}
        // A member-wise copy.
        System::Object* Clone();
    };
}
