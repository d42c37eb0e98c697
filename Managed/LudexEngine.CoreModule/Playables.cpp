// Declarations and bodies of the playable classes.
#include "Managed/LudexEngine.CoreModule/Playables.h"

#include "Managed/InternalCall.h"
#include <cstring>
#include <limits>

using namespace ostrel;

namespace LudexEngine::Playables
{
    namespace
    {
        LUDEX_ICALL_STUB(s_PlayableHandleIsValid, LudexEngine_Playables_PlayableHandle, IsValid_Injected)
        LUDEX_ICALL_STUB(s_PlayableHandleGetPlayableType, LudexEngine_Playables_PlayableHandle,
            GetPlayableType_Injected)
        LUDEX_ICALL_STUB(s_PlayableHandleSetAnimatedProperties, LudexEngine_Playables_PlayableHandle,
            SetAnimatedProperties_Injected)

        template<typename H>
        bool EqualsBoxedPlayableHandle(const H& self, System::Object* other)
        {
            if (other == nullptr || other->klass != ostrel::ClassOf<H>())
                return false;
            return H::CompareVersion(self, ostrel::Unbox<H>(other));
        }
    }

    PlayableHandle PlayableHandle::m_Null{};
    PlayableOutputHandle PlayableOutputHandle::m_Null{};
    Playable Playable::m_NullPlayable{};
    PlayableOutput PlayableOutput::m_NullPlayableOutput{};

    bool PlayableHandle::EqualsImpl(System::Object* other) const
    {
        return EqualsBoxedPlayableHandle(*this, other);
    }
    bool PlayableHandle::IsValid()
    {
        return s_PlayableHandleIsValid(this);
    }
    System::Type* PlayableHandle::GetPlayableType()
    {
        return s_PlayableHandleGetPlayableType(this);
    }
    void PlayableHandle::SetAnimatedProperties(LudexEngine::Object* clip)
    {
        s_PlayableHandleSetAnimatedProperties(this, clip);
    }
    bool PlayableOutputHandle::EqualsImpl(System::Object* other) const
    {
        return EqualsBoxedPlayableHandle(*this, other);
    }

    void Playable::_cctor()
    {
        m_NullPlayable = Playable{PlayableHandle::get_Null()};
    }
    void PlayableOutput::_cctor()
    {
        m_NullPlayableOutput = PlayableOutput{PlayableOutputHandle::get_Null()};
    }
    Playable Playable::get_Null()
    {
        ostrel::ClassInit<Playable>();
        return m_NullPlayable;
    }
    PlayableOutput PlayableOutput::get_Null()
    {
        ostrel::ClassInit<PlayableOutput>();
        return m_NullPlayableOutput;
    }

    void OutputBinding::_cctor()
    {
        noOutputs = ostrel::Array<OutputBinding>::New(0);
        defaultDuration = std::numeric_limits<double>::infinity();
    }

    Playable PlayableAsset::CreatePlayableImpl(PlayableGraph, GameObject*)
    {
        return Playable::get_Null();
    }
    double PlayableAsset::get_durationImpl()
    {
        ostrel::ClassInit<OutputBinding>();
        return OutputBinding::defaultDuration;
    }
    ostrel::Array<OutputBinding>* PlayableAsset::get_outputsImpl()
    {
        ostrel::ClassInit<OutputBinding>();
        return OutputBinding::noOutputs;
    }

    void PlayableAsset::Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* go,
        System::IntPtr ptr)
    {
        const Playable result = Object::CompareEngineObjects(asset, nullptr)
            ? Playable::get_Null()
            : asset->CreatePlayable(graph, go);
        *static_cast<Playable*>(ptr.value) = result;
    }

    void PlayableAsset::Internal_GetPlayableAssetDuration(PlayableAsset* asset, System::IntPtr ptrToDouble)
    {
        if (asset == nullptr)
            ostrel_aot_throw_null_reference();
        *static_cast<double*>(ptrToDouble.value) = asset->get_duration();
    }

    System::Object* PlayableBehaviour::Clone()
    {
        OstrelClass* klass = ostrel_api_object_class(reinterpret_cast<OstrelObject*>(this));
        auto* copy = static_cast<System::Object*>(ostrel_api_new_object(klass));
        const int32_t size = ostrel_api_class_instance_size(klass);
        const size_t header = sizeof(System::Object);
        if (size_t(size) > header)
            std::memcpy(reinterpret_cast<char*>(copy) + header, reinterpret_cast<const char*>(this) + header,
                size_t(size) - header);
        return copy;
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Playables::PlayableHandle)
{
    OSTREL_FIELD(handle, Internal)
    OSTREL_FIELD(version, Internal)
    OSTREL_FIELD(m_Null, Private)
    OSTREL_METHODS(get_Null, CompareVersion, op_Equality, op_Inequality, IsValid, GetPlayableType,
        SetAnimatedProperties)
    OSTREL_CONST_OVERLOAD(Equals, bool(LudexEngine::Playables::PlayableHandle))
    OSTREL_OVERRIDES(GetHashCode, Equals)
}

OSTREL_STRUCT(LudexEngine::Playables::PlayableOutputHandle)
{
    OSTREL_FIELD(handle, Internal)
    OSTREL_FIELD(version, Internal)
    OSTREL_FIELD(m_Null, Private)
    OSTREL_METHODS(get_Null, CompareVersion, op_Equality, op_Inequality)
    OSTREL_CONST_OVERLOAD(Equals, bool(LudexEngine::Playables::PlayableOutputHandle))
    OSTREL_OVERRIDES(GetHashCode, Equals)
}

OSTREL_STRUCT(LudexEngine::Playables::PlayableGraph)
{
    OSTREL_FIELD(handle, Internal)
    OSTREL_FIELD(version, Internal)
}

OSTREL_STRUCT(LudexEngine::Playables::Playable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(get_Null, GetHandle, Equals)
}

OSTREL_STRUCT(LudexEngine::Playables::PlayableOutput)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayableOutput, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(get_Null, GetHandle, Equals)
}

OSTREL_STRUCT(LudexEngine::Playables::FrameData)
{
    OSTREL_FIELD(frameId, Internal)
    OSTREL_FIELD(deltaTime, Internal)
    OSTREL_FIELD(weight, Internal)
    OSTREL_FIELD(effectiveWeight, Internal)
    OSTREL_FIELD(effectiveParentDelay, Internal)
    OSTREL_FIELD(effectiveParentSpeed, Internal)
    OSTREL_FIELD(effectiveSpeed, Internal)
    OSTREL_FIELD(flags, Internal)
    OSTREL_FIELD(output, Internal)
}

OSTREL_CLASS(LudexEngine::Playables::OutputBinding::CreateOutput, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_STRUCT(LudexEngine::Playables::OutputBinding)
{
    OSTREL_FIELDS(name, sourceBindingType, createOutputMethod, noOutputs, defaultDuration)
    OSTREL_CCTOR(_cctor)
}

OSTREL_CLASS(LudexEngine::Playables::PlayableAsset, LudexEngine::ScriptableObject, Abstract)
{
    OSTREL_VIRTUALS(CreatePlayable, get_duration, get_outputs)
    OSTREL_METHOD(Internal_CreatePlayable, Internal)
    OSTREL_METHOD(Internal_GetPlayableAssetDuration, Internal)
}

OSTREL_CLASS(LudexEngine::Playables::PlayableBehaviour, System::Object, Abstract)
{
    OSTREL_CTOR()
    OSTREL_VIRTUALS(OnGraphStart, OnGraphStop, OnPlayableCreate, OnPlayableDestroy, OnBehaviourDelay, OnBehaviourPlay,
        OnBehaviourPause, PrepareData, PrepareFrame, ProcessFrame)
    OSTREL_METHOD(Clone)
}
