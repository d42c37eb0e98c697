/*
 * Connects the managed class LudexEngine.Animator to the native Animator. The functions in the
 * unnamed namespace are plain entry points, and the registration block at the end ties each one to
 * a managed method name. Calls on an instance first turn the managed object into a native
 * reference through Self and then forward to the Animator. Variants that take a name hash it with
 * StringToHash and use the same ID call as the ID variants, so a name and its precomputed hash
 * reach the same parameter.
 */
#include "Modules/Animation/AnimatorBindings.h"

#include <cstring>

#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/Animator.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/CRC32.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

namespace AnimatorBindings
{
    // utf8 must not be null and must have length readable bytes. Only the part before the first
    // zero byte counts: the four bytes R, u, n, 0 hash like the three bytes of "Run".
    int32_t StringToHash(const char* utf8, size_t length)
    {
        const void* zero = std::memchr(utf8, 0, length);
        if (zero != nullptr)
            length = size_t(static_cast<const char*>(zero) - utf8);
        // The cast keeps the bits, so a checksum above 0x7FFFFFFF comes out negative: "123456789"
        // has the CRC 0xCBF43926 and gives -873187034.
        return int32_t(ComputeCRC32(utf8, length));
    }
}

namespace
{
    // Static: a null name hashes to 0.
    int32_t Animator_StringToHash(ScriptingStringPtr name)
    {
        StringArgumentMarshaller marshalledName(name);
        if (marshalledName.IsNull())
            return 0;
        // The text belongs to marshalledName, so the reference may be used only while that local
        // is alive.
        const core::string& text = marshalledName.GetString();
        return AnimatorBindings::StringToHash(text.c_str(), text.size());
    }

    // Every instance call below goes through here and adds no null check of its own, so
    // GetReference alone decides what happens when the native object is missing.
    Animator& Self(ScriptingObjectPtr self)
    {
        return ManagedSelf<Animator>(self).GetReference();
    }

    // The id is the value StringToHash returns for the parameter name, so a script can hash a name
    // once and reuse the number on later calls.
    void Animator_SetFloatID(ScriptingObjectPtr self, int32_t id, float value)
    {
        Self(self).SetFloatID(id, value);
    }

    float Animator_GetFloatID(ScriptingObjectPtr self, int32_t id)
    {
        return Self(self).GetFloatID(id);
    }

    void Animator_SetIntegerID(ScriptingObjectPtr self, int32_t id, int32_t value)
    {
        Self(self).SetIntegerID(id, value);
    }

    int32_t Animator_GetIntegerID(ScriptingObjectPtr self, int32_t id)
    {
        return Self(self).GetIntegerID(id);
    }

    void Animator_SetBoolID(ScriptingObjectPtr self, int32_t id, bool value)
    {
        Self(self).SetBoolID(id, value);
    }

    // Does in one call what StringToHash followed by SetBoolID does in two. A null name is not
    // rejected here; it reaches the Animator as ID 0.
    void Animator_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
    {
        // The instance is resolved before the name is marshalled, so a bad self is dealt with
        // before any string work.
        Animator& animator = Self(self);
        animator.SetBoolID(Animator_StringToHash(name), value);
    }

    bool Animator_GetBoolID(ScriptingObjectPtr self, int32_t id)
    {
        return Self(self).GetBoolID(id);
    }

    void Animator_SetTriggerID(ScriptingObjectPtr self, int32_t id)
    {
        Self(self).SetTriggerID(id);
    }

    void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        Animator& animator = Self(self);
        animator.SetTriggerID(Animator_StringToHash(name));
    }

    // Hashes the name exactly as Animator_SetTriggerString does, which is what makes both calls
    // address the same trigger.
    void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        Animator& animator = Self(self);
        animator.ResetTriggerID(Animator_StringToHash(name));
    }

    // New managed AnimatorControllerParameter objects; an empty array without a controller.
    ScriptingArrayPtr Animator_get_parameters(ScriptingObjectPtr self)
    {
        // Held in a local array so that the element references taken in the loop stay valid while
        // managed objects are being constructed.
        const dynamic_array<AnimatorControllerParameter> parameters = Self(self).GetParameters();
        const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
        ScriptingClassPtr klass = classes != nullptr ? classes->animatorControllerParameter : nullptr;
        // Null means the managed class was not found, which callers can tell apart from the empty
        // array of an Animator without parameters.
        if (klass == nullptr)
            return nullptr;
        // The loop below uses these by position: 0 name, 1 type, 2 float, 3 int, 4 bool. Keep the
        // order here and the indices there in step.
        ScriptingFieldPtr fields[5] = {ScriptingApi::ClassFindField(klass, "m_Name"),
            ScriptingApi::ClassFindField(klass, "m_Type"), ScriptingApi::ClassFindField(klass, "m_DefaultFloat"),
            ScriptingApi::ClassFindField(klass, "m_DefaultInt"), ScriptingApi::ClassFindField(klass, "m_DefaultBool")};
        // Checked before anything is allocated: if one managed field is renamed or removed, the
        // whole call returns null instead of half-filled objects.
        for (ScriptingFieldPtr field : fields)
            if (field == nullptr)
                return nullptr;
        // The elements are references to class objects, hence the pointer-sized element. The array
        // and each new object stay in holders while further managed allocations, such as
        // NewString, take place.
        ScriptingObjectHolder array(ScriptingApi::NewArray(klass, int32_t(sizeof(void*)), intptr_t(parameters.size())));
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const AnimatorControllerParameter& parameter = parameters[i];
            ScriptingObjectHolder object(Scripting::NewObjectConstructedLogged(klass));
            auto* bytes = reinterpret_cast<uint8_t*>(object.Get());
            // An object that could not be created leaves its slot unset; the other parameters keep
            // their own indices.
            if (bytes == nullptr)
                continue;
            // The name is a managed reference and must go through StoreReference. The fields after
            // it are plain values and can be copied as raw bytes at their offsets.
            ScriptingApi::StoreReference(bytes + ScriptingApi::FieldOffset(fields[0]),
                ScriptingApi::NewString(parameter.name.c_str()));
            std::memcpy(bytes + ScriptingApi::FieldOffset(fields[1]), &parameter.type, sizeof(int32_t));
            std::memcpy(bytes + ScriptingApi::FieldOffset(fields[2]), &parameter.defaultFloat, sizeof(float));
            std::memcpy(bytes + ScriptingApi::FieldOffset(fields[3]), &parameter.defaultInt, sizeof(int32_t));
            // The managed bool takes one byte, so exactly 0 or 1 is written and the neighbouring
            // bytes are left alone.
            bytes[ScriptingApi::FieldOffset(fields[4])] = parameter.defaultBool ? 1 : 0;
            Scripting::SetArrayElement(static_cast<ScriptingArrayPtr>(array.Get()), intptr_t(i), object.Get());
        }
        return static_cast<ScriptingArrayPtr>(array.Get());
    }

    bool Animator_IsInTransition(ScriptingObjectPtr self, int32_t layer)
    {
        return Self(self).IsInTransition(layer);
    }

    // Returns whether out was filled. The Animator writes to a local first, so on false the
    // caller's struct keeps its old contents.
    bool Animator_GetAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer, int32_t which, AnimatorStateInfo* out)
    {
        Animator& animator = Self(self);
        AnimatorStateInfo info;
        // A null out is tested first, so the Animator is not queried when there is nowhere to put
        // the answer.
        if (out == nullptr || !animator.GetAnimatorStateInfo(layer, which, info))
            return false;
        *out = info;
        return true;
    }

    // Follows the same contract as Animator_GetAnimatorStateInfo: out changes only when the result
    // is true.
    bool Animator_GetAnimatorTransitionInfo(ScriptingObjectPtr self, int32_t layer, AnimatorTransitionInfo* out)
    {
        Animator& animator = Self(self);
        AnimatorTransitionInfo info;
        if (out == nullptr || !animator.GetAnimatorTransitionInfo(layer, info))
            return false;
        *out = info;
        return true;
    }

    void Animator_Play(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float normalizedTime)
    {
        Self(self).Play(stateHash, layer, normalizedTime);
    }

    bool Animator_get_hasBoundPlayables(ScriptingObjectPtr self)
    {
        return Self(self).HasBoundPlayables();
    }

    void Animator_Rebind(ScriptingObjectPtr self, bool writeDefaults)
    {
        Self(self).Rebind(writeDefaults);
    }

    void Animator_Update(ScriptingObjectPtr self, float deltaTime)
    {
        Self(self).Update(deltaTime);
    }
}

// Each line pairs a managed method name with its function above. A new binding needs both, and its
// parameters must match the managed declaration, since only a function pointer is handed over.
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, StringToHash, &Animator_StringToHash)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, SetFloatID, &Animator_SetFloatID)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, GetFloatID, &Animator_GetFloatID)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, SetIntegerID, &Animator_SetIntegerID)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, GetIntegerID, &Animator_GetIntegerID)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, SetBoolID, &Animator_SetBoolID)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, SetBoolString, &Animator_SetBoolString)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, GetBoolID, &Animator_GetBoolID)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, SetTriggerID, &Animator_SetTriggerID)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, SetTriggerString, &Animator_SetTriggerString)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, ResetTriggerString, &Animator_ResetTriggerString)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, get_parameters, &Animator_get_parameters)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, IsInTransition, &Animator_IsInTransition)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, GetAnimatorStateInfo, &Animator_GetAnimatorStateInfo)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, GetAnimatorTransitionInfo, &Animator_GetAnimatorTransitionInfo)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, Play, &Animator_Play)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, get_hasBoundPlayables, &Animator_get_hasBoundPlayables)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, Rebind, &Animator_Rebind)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, Update, &Animator_Update)
