// Delivery of one animation event to the scripts of the component that plays its clip.
#include <cstring>

#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/AnimationState.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

namespace
{

    // A class counts as deriving from itself. Null on either side gives false, so a class that
    // could not be found never matches.
    bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return klass != nullptr && base != nullptr && (klass == base || ScriptingApi::ClassIsSubclassOf(klass, base));
    }

    // Copies the raw bytes of the value to the field's offset in the managed object. Nothing
    // compares sizes, so T must have the same layout as the managed field. A field that is not
    // found is skipped. Object references go through StoreReferenceField instead.
    template<class T>
    void StoreField(uint8_t* bytes, ScriptingClassPtr klass, const char* name, const T& value)
    {
        if (ScriptingFieldPtr field = ScriptingApi::ClassFindField(klass, name))
            std::memcpy(bytes + ScriptingApi::FieldOffset(field), &value, sizeof(T));
    }

    // References are written by the scripting API and not by a raw memory copy as plain values
    // are. A null value is stored as null, and a field that is not found is skipped.
    void StoreReferenceField(uint8_t* bytes, ScriptingClassPtr klass, const char* name, ScriptingObjectPtr value)
    {
        if (ScriptingFieldPtr field = ScriptingApi::ClassFindField(klass, name))
            ScriptingApi::StoreReference(bytes + ScriptingApi::FieldOffset(field), value);
    }

    // The managed AnimationEvent handed to a method that takes one; null when the class is missing.
    ScriptingObjectPtr NewManagedEvent(ScriptingClassPtr klass, const AnimationEvent& event,
        AnimationState* legacyState, const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
    {
        ScriptingObjectPtr object = Scripting::NewObjectConstructedLogged(klass);
        // Field offsets are added to the address of the managed object itself, so the object
        // pointer doubles as the base of the bytes.
        auto* bytes = reinterpret_cast<uint8_t*>(object);
        if (bytes == nullptr)
            return nullptr;
        StoreField(bytes, klass, "m_Time", event.time);
        StoreReferenceField(bytes, klass, "m_FunctionName", ScriptingApi::NewString(event.functionName.c_str()));
        StoreReferenceField(bytes, klass, "m_StringParameter", ScriptingApi::NewString(event.data.c_str()));
        // A reference that yields no native object is stored as null, without asking for a
        // wrapper.
        Object* reference = event.objectReferenceParameter;
        StoreReferenceField(bytes, klass, "m_ObjectReferenceParameter",
            reference != nullptr ? Scripting::GetManagedWrapper(reference) : nullptr);
        StoreField(bytes, klass, "m_FloatParameter", event.floatParameter);
        StoreField(bytes, klass, "m_IntParameter", event.intParameter);
        StoreField(bytes, klass, "m_MessageOptions", event.messageOptions);
        // Tells the managed side who sent the event: 1 for a legacy state, 2 for clip info, 0 for
        // neither. If both are given, the legacy state wins.
        const int32_t source = legacyState != nullptr ? 1 : clipInfo != nullptr ? 2 : 0;
        StoreField(bytes, klass, "m_Source", source);
        StoreReferenceField(bytes, klass, "m_StateSender",
            legacyState != nullptr ? legacyState->GetManagedWrapper() : nullptr);
        // Without state info the field gets a default-constructed AnimatorStateInfo.
        StoreField(bytes, klass, "m_AnimatorStateInfo", stateInfo != nullptr ? *stateInfo : AnimatorStateInfo());
        // The clip's ID is passed on only while the clip is found in memory. Otherwise the ID
        // keeps its default, but the weight is still handed over.
        AnimatorClipInfo clip;
        if (clipInfo != nullptr)
        {
            clip.weight = clipInfo->weight;
            if (Object::FindInstanceIDInMemory(clipInfo->clipInstanceID, false) != nullptr)
                clip.clipInstanceID = clipInfo->clipInstanceID;
        }
        StoreField(bytes, klass, "m_AnimatorClipInfo", clip);
        return object;
    }

    // How the call's single parameter is filled. kNone calls the method without arguments and
    // kRefused skips the call with an error. Enum parameters have no kind of their own and share
    // kInt.
    enum class ArgumentKind
    {
        kNone,
        kFloat,
        kInt,
        kString,
        kEvent,
        kObject,
        kRefused,
    };

    // The argument a one-parameter method takes; objects that do not fit fall through to the enum rule.
    ArgumentKind ArgumentFor(ScriptingMethodPtr method, const AnimationEvent& event, ScriptingObjectPtr& objectArgument)
    {
        // The method's signature alone decides for all kinds but kObject, where the event's
        // reference must fit as well.
        const int32_t count = ScriptingApi::MethodParamCount(method);
        if (count == 0)
            return ArgumentKind::kNone;
        if (count > 1)
            return ArgumentKind::kRefused;
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        ScriptingClassPtr parameter = ScriptingApi::ClassFromType(ScriptingApi::MethodParamType(method, 0));
        if (parameter == nullptr)
            return ArgumentKind::kRefused;
        // The simple types are matched by exact class, with no conversion. A double parameter is
        // neither single, int32, string, an engine object nor an enum, so it ends as kRefused.
        if (parameter == common.single)
            return ArgumentKind::kFloat;
        if (parameter == common.int32)
            return ArgumentKind::kInt;
        if (parameter == common.string)
            return ArgumentKind::kString;
        // If the animation classes are not loaded, no parameter can be recognised as an
        // AnimationEvent.
        const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
        if (classes != nullptr && parameter == classes->animationEvent)
            return ArgumentKind::kEvent;
        // If this class is not found, DerivesFrom returns false and the method can't be given an
        // object.
        ScriptingClassPtr engineObject = Scripting::FindClass("LudexEngine.CoreModule.dll", "LudexEngine", "Object");
        if (DerivesFrom(parameter, engineObject))
        {
            Object* reference = event.objectReferenceParameter;
            if (reference == nullptr)
            {
                // An empty reference fits a parameter of any engine object class: the method is
                // still called, with null.
                objectArgument = nullptr;
                return ArgumentKind::kObject;
            }
            // A script's class or the managed class of the native object must fit the parameter.
            ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(reference);
            // If the parameter is a Transform and the event refers to a material, the wrapper's
            // class does not derive from the parameter's. The object is then not passed, and since
            // Transform is no enum the method is refused.
            if (wrapper != nullptr && DerivesFrom(ScriptingApi::ObjectClass(wrapper), parameter))
            {
                objectArgument = wrapper;
                return ArgumentKind::kObject;
            }
        }
        // An enum parameter receives the event's intParameter.
        if (ScriptingApi::ClassIsEnum(parameter))
            return ArgumentKind::kInt;
        return ArgumentKind::kRefused;
    }
}

bool AnimationEvent::FireEvent(const AnimationEvent& event, Ludex::Component& firing, AnimationState* legacyState,
    const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    // False is returned only here, when the component has no game object or an inactive one. No
    // script is called in that case.
    GameObject* go = firing.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return false;
    const char* name = event.functionName.c_str();
    const int32_t goID = go->GetInstanceID();
    // A script called here may add or remove components, or destroy the game object: find it again
    // and walk by index.
    for (int i = 0;; ++i)
    {
        go = static_cast<GameObject*>(Object::FindInstanceIDInMemory(goID, false));
        if (go == nullptr || i >= go->GetComponentCount())
            break;
        Component* component = go->GetComponentAtIndex(i);
        // This test is what permits the cast to MonoBehaviour below.
        if (component == nullptr || !component->IsScriptBehaviour())
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        ScriptingClassPtr klass = behaviour->GetClass();
        // The method is looked up in each script's own class, so one event can reach several
        // scripts on the game object. A script without the method is passed over with no message.
        ScriptingMethodPtr method = klass != nullptr ? Scripting::FindMethodByName(klass, name) : nullptr;
        if (method == nullptr)
            continue;
        // A script component without a managed instance has nothing to call the method on.
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (instance == nullptr)
            continue;

        // Set by ArgumentFor and read only for kObject.
        ScriptingObjectPtr objectArgument = nullptr;
        const ArgumentKind kind = ArgumentFor(method, event, objectArgument);
        if (kind == ArgumentKind::kRefused)
        {
            // The error names this behaviour as its context. A refused method does not end the
            // delivery: the loop goes on with the next component.
            LUDEX_LOG_ERROR_OBJECT(behaviour->GetInstanceID(),
                "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and "
                "the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                ScriptingApi::MethodName(method), ScriptingApi::ClassName(klass));
            continue;
        }
        ScriptingInvocation invocation(instance, method);
        invocation.logContextInstanceID = behaviour->GetInstanceID();
        // Declared outside the switch so that the holder keeps the managed event until the
        // invocation is over.
        ScriptingObjectHolder managedEvent(nullptr);
        switch (kind)
        {
            case ArgumentKind::kFloat: invocation.AddFloat(event.floatParameter); break;
            case ArgumentKind::kInt: invocation.AddInt(event.intParameter); break;
            case ArgumentKind::kString: invocation.AddString(event.data.c_str()); break;
            case ArgumentKind::kObject: invocation.AddObject(objectArgument); break;
            case ArgumentKind::kEvent:
                // ArgumentFor has already matched this parameter type to the AnimationEvent class,
                // so it is the class to create. If no object can be made, the method receives
                // null.
                managedEvent = ScriptingObjectHolder(NewManagedEvent(
                    ScriptingApi::ClassFromType(ScriptingApi::MethodParamType(method, 0)), event, legacyState,
                    stateInfo, clipInfo));
                invocation.AddObject(managedEvent.Get());
                break;
            // kNone adds no argument, and kRefused has already left this turn of the loop.
            default: break;
        }
        // Read before the call, because the behaviour may be gone afterwards. The check after the
        // call looks this ID up and compares addresses, without touching the old object first.
        const int32_t behaviourID = behaviour->GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        // Handlers may not destroy objects immediately.
        const uint32_t restrictions = SetExecutionRestrictions(1u);
        ScriptingObjectHolder result(invocation.Invoke(&exception));
        // Puts back the restrictions in force before the call. When one handler causes another
        // event to fire, the inner call thus leaves the outer handler's restrictions in place.
        SetExecutionRestrictions(restrictions);
        // The call may have destroyed the behaviour.
        if (!result.IsNull() && exception == nullptr &&
            Object::FindInstanceIDInMemory(behaviourID, false) == static_cast<Object*>(behaviour))
            behaviour->StartCoroutineIfEnumerator(method, result.Get());
    }
    // True means that delivery was attempted. It is returned even if no script had the method, if
    // each one was refused, or if a handler destroyed the game object.
    return true;
}
