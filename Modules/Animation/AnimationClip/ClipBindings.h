// What an animation clip's compiled curves drive, and its script events.
#pragma once

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

// Stored as path, attribute, script, class ID, custom type and the reference-curve flag (28 bytes
// streamed). Version-1 data names the class by "classID" ("Type*").
template<>
struct SerializeTraits<GenericBinding>
{
    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr size_t kMinimumStoredSize = 28;

    template<class TransferFunction>
    static void Transfer(GenericBinding& binding, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(binding.path, "path");
        transfer.Transfer(binding.attribute, "attribute");
        PPtr<Object> script = PPtr<Object>::FromInstanceID(binding.script);
        transfer.Transfer(script, "script");
        binding.script = script.GetInstanceID();
        bool converted = false;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (transfer.IsOldVersion(1))
            {
                const ClassDescriptor* type = ClassPointerFromPersistentTypeID(binding.typeID);
                transfer.Transfer(type, "classID");
                binding.typeID = PersistentTypeIDOfClassPointer(type);
                converted = true;
            }
        }
        if (!converted)
            transfer.Transfer(binding.typeID, "typeID");
        transfer.Transfer(binding.customType, "customType");
        uint8_t isReferenceCurve = binding.isObjectReference ? 1 : 0;
        transfer.Transfer(isReferenceCurve, "isPPtrCurve");
        binding.isObjectReference = isReferenceCurve != 0;
        transfer.Align();
    }
};

struct AnimationClipBindingConstant
{
    LUDEX_DECLARE_SERIALIZE(AnimationClipBindingConstant)

    dynamic_array<GenericBinding> genericBindings{kMemAnimation};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemAnimation};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Align();
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
        transfer.Align();
    }
};

// A script function called when playback passes the event's time.
struct AnimatorStateInfo;
struct AnimatorClipInfo;
namespace Ludex
{
    class Component;
}
class AnimationState;

struct AnimationEvent
{
    LUDEX_DECLARE_SERIALIZE(AnimationEvent)

    // Calls the method named functionName on every script of the firing component's game object,
    // with the parameter its signature asks for. False (nothing called) when the game object is
    // not active.
    static bool FireEvent(const AnimationEvent& event, Ludex::Component& firing, AnimationState* legacyState,
        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);

    float time = 0.0f;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Align();
        transfer.Transfer(data, "data");
        transfer.Align();
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};
