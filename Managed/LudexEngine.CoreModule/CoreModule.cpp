// Declarations of the core module's classes.
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/Corlib/CorlibSerialization.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // ---- internal calls ----------------------------------------------------------------------

        LUDEX_ICALL_STUB(s_ObjectGetOffsetOfInstanceID, LudexEngine_Object, GetOffsetOfInstanceIDInCPlusPlusObject)
        LUDEX_ICALL_STUB(s_ObjectGetName, LudexEngine_Object, GetName)
        LUDEX_ICALL_STUB(s_ObjectSetName, LudexEngine_Object, SetName)
        LUDEX_ICALL_STUB(s_ObjectGetHideFlags, LudexEngine_Object, get_hideFlags)
        LUDEX_ICALL_STUB(s_ObjectSetHideFlags, LudexEngine_Object, set_hideFlags)
        LUDEX_ICALL_STUB(s_ObjectToString, LudexEngine_Object, ToString)
        LUDEX_ICALL_STUB(s_ObjectCloneSingle, LudexEngine_Object, Internal_CloneSingle)
        LUDEX_ICALL_STUB(s_ObjectInstantiateSingle, LudexEngine_Object, Internal_InstantiateSingle_Injected)
        LUDEX_ICALL_STUB(s_ObjectDestroy, LudexEngine_Object, Destroy)
        LUDEX_ICALL_STUB(s_ObjectDestroyImmediate, LudexEngine_Object, DestroyImmediate)
        LUDEX_ICALL_STUB(s_ObjectDontDestroyOnLoad, LudexEngine_Object, DontDestroyOnLoad)
        LUDEX_ICALL_STUB(s_ObjectFindObjectsOfType, LudexEngine_Object, FindObjectsOfType)
        LUDEX_ICALL_STUB(s_ObjectFindObjectFromInstanceID, LudexEngine_Object, FindObjectFromInstanceID)

        LUDEX_ICALL_STUB(s_ComponentGetTransform, LudexEngine_Component, get_transform)
        LUDEX_ICALL_STUB(s_ComponentGetGameObject, LudexEngine_Component, get_gameObject)
        LUDEX_ICALL_STUB(s_ComponentGetComponentFastPath, LudexEngine_Component, GetComponentFastPath)
        LUDEX_ICALL_STUB(s_ComponentGetComponentsForList, LudexEngine_Component, GetComponentsForListInternal)
        LUDEX_ICALL_STUB(s_ComponentSendMessage, LudexEngine_Component, SendMessage)
        LUDEX_ICALL_STUB(s_ComponentSendMessageUpwards, LudexEngine_Component, SendMessageUpwards)
        LUDEX_ICALL_STUB(s_ComponentBroadcastMessage, LudexEngine_Component, BroadcastMessage)

        LUDEX_ICALL_STUB(s_BehaviourGetEnabled, LudexEngine_Behaviour, get_enabled)
        LUDEX_ICALL_STUB(s_BehaviourSetEnabled, LudexEngine_Behaviour, set_enabled)
        LUDEX_ICALL_STUB(s_BehaviourGetIsActiveAndEnabled, LudexEngine_Behaviour, get_isActiveAndEnabled)

        LUDEX_ICALL_STUB(s_GameObjectCreate, LudexEngine_GameObject, Internal_CreateGameObject)
        LUDEX_ICALL_STUB(s_GameObjectAddComponent, LudexEngine_GameObject, Internal_AddComponentWithType)
        LUDEX_ICALL_STUB(s_GameObjectGetComponent, LudexEngine_GameObject, GetComponent)
        LUDEX_ICALL_STUB(s_GameObjectGetComponentInChildren, LudexEngine_GameObject, GetComponentInChildren)
        LUDEX_ICALL_STUB(s_GameObjectGetComponentInParent, LudexEngine_GameObject, GetComponentInParent)
        LUDEX_ICALL_STUB(s_GameObjectGetComponentsInternal, LudexEngine_GameObject, GetComponentsInternal)
        LUDEX_ICALL_STUB(s_GameObjectGetComponentFastPath, LudexEngine_GameObject, GetComponentFastPath)
        LUDEX_ICALL_STUB(s_GameObjectGetTransform, LudexEngine_GameObject, get_transform)
        LUDEX_ICALL_STUB(s_GameObjectGetLayer, LudexEngine_GameObject, get_layer)
        LUDEX_ICALL_STUB(s_GameObjectSetLayer, LudexEngine_GameObject, set_layer)
        LUDEX_ICALL_STUB(s_GameObjectSetActive, LudexEngine_GameObject, SetActive)
        LUDEX_ICALL_STUB(s_GameObjectGetActiveSelf, LudexEngine_GameObject, get_activeSelf)
        LUDEX_ICALL_STUB(s_GameObjectGetActiveInHierarchy, LudexEngine_GameObject, get_activeInHierarchy)
        LUDEX_ICALL_STUB(s_GameObjectSetIsStatic, LudexEngine_GameObject, set_isStatic)
        LUDEX_ICALL_STUB(s_GameObjectGetTag, LudexEngine_GameObject, get_tag)
        LUDEX_ICALL_STUB(s_GameObjectSetTag, LudexEngine_GameObject, set_tag)
        LUDEX_ICALL_STUB(s_GameObjectCompareTag, LudexEngine_GameObject, CompareTag)
        LUDEX_ICALL_STUB(s_GameObjectSendMessage, LudexEngine_GameObject, SendMessage)
        LUDEX_ICALL_STUB(s_GameObjectFind, LudexEngine_GameObject, Find)
    }

    // ---- Object ----------------------------------------------------------------------------------

    int32_t Object::GetInstanceID()
    {
        void* native = m_CachedPtr.value;
        if (native == nullptr)
            return 0;
        int32_t offset = __atomic_load_n(&instanceIdOffset, __ATOMIC_RELAXED);
        if (offset == -1)
        {
            ostrel::ClassInit<Object>();
            offset = s_ObjectGetOffsetOfInstanceID();
            __atomic_store_n(&instanceIdOffset, offset, __ATOMIC_RELAXED);
        }
        int32_t id;
        std::memcpy(&id, static_cast<const char*>(native) + offset, sizeof(id));
        return id;
    }

    bool Object::EqualsImpl(System::Object* other)
    {
        Object* engineObject = ostrel::As<Object>(other);
        if (other != nullptr && engineObject == nullptr)
            return false;  // not an engine object at all
        return CompareEngineObjects(this, engineObject);
    }

    HideFlags Object::get_hideFlags()
    {
        return HideFlags(s_ObjectGetHideFlags(this));
    }
    void Object::set_hideFlags(HideFlags value)
    {
        s_ObjectSetHideFlags(this, int32_t(value));
    }

    System::String* Object::GetName(Object* obj)
    {
        return s_ObjectGetName(obj);
    }
    void Object::SetName(Object* obj, System::String* name)
    {
        s_ObjectSetName(obj, name);
    }
    System::String* Object::ToString(Object* obj)
    {
        return s_ObjectToString(obj);
    }
    Object* Object::Internal_CloneSingle(Object* data)
    {
        return s_ObjectCloneSingle(data);
    }

    void Object::CheckNullArgument(Object* original)
    {
        if (original == nullptr)
            ThrowNew("System", "ArgumentException", "The Object you want to instantiate is null.");
    }

    void Object::RaiseCloneDestroyed()
    {
        Throw(New<LudexException>(NewString(
            "Instantiate failed because the clone was destroyed during creation. This can happen if "
            "DestroyImmediate is called in MonoBehaviour.Awake.")));
    }

    Object* Object::Instantiate(Object* original)
    {
        CheckNullArgument(original);
        Object* clone = Internal_CloneSingle(original);
        if (CompareEngineObjects(clone, nullptr))
            RaiseCloneDestroyed();
        return clone;
    }

    Object* Object::Instantiate(Object* original, const Vector3& position, const Quaternion& rotation)
    {
        CheckNullArgument(original);
        if (ostrel::As<ScriptableObject>(original) != nullptr)
            ThrowNew("System", "ArgumentException",
                "Cannot instantiate a ScriptableObject with a position and rotation");
        Vector3 positionArgument = position;
        Quaternion rotationArgument = rotation;
        Object* clone = s_ObjectInstantiateSingle(original, &positionArgument, &rotationArgument);
        if (CompareEngineObjects(clone, nullptr))
            RaiseCloneDestroyed();
        return clone;
    }

    void Object::Destroy(Object* obj, float t)
    {
        s_ObjectDestroy(obj, t);
    }
    void Object::DestroyImmediate(Object* obj, bool allowDestroyingAssets)
    {
        s_ObjectDestroyImmediate(obj, allowDestroyingAssets ? 1 : 0);
    }
    void Object::DontDestroyOnLoad(Object* target)
    {
        s_ObjectDontDestroyOnLoad(target);
    }

    ostrel::Array<Ref<Object>>* Object::FindObjectsOfType(System::Type* type)
    {
        return s_ObjectFindObjectsOfType(type);
    }

    Object* Object::FindObjectOfType(System::Type* type)
    {
        ostrel::Array<Ref<Object>>* found = FindObjectsOfType(type);
        if (found == nullptr)
            ostrel_aot_throw_null_reference();
        return found->Length() > 0 ? (*found)[0].Get() : nullptr;
    }

    Object* Object::FindObjectFromInstanceID(int32_t instanceID)
    {
        return s_ObjectFindObjectFromInstanceID(instanceID);
    }

    // ---- Component -------------------------------------------------------------------------------

    Transform* Component::get_transform()
    {
        return s_ComponentGetTransform(this);
    }
    ostrel::Ref<GameObject> Component::get_gameObject()
    {
        return s_ComponentGetGameObject(this);
    }

    GameObject* Component::GameObjectOrRaise()
    {
        GameObject* gameObject = get_gameObject();
        if (gameObject == nullptr)
            ostrel_aot_throw_null_reference();
        return gameObject;
    }

    Component* Component::GetComponent(System::Type* type)
    {
        return GameObjectOrRaise()->GetComponent(type);
    }
    Component* Component::GetComponentInChildren(System::Type* t, bool includeInactive)
    {
        return GameObjectOrRaise()->GetComponentInChildren(t, includeInactive);
    }
    Component* Component::GetComponentInParent(System::Type* t)
    {
        return GameObjectOrRaise()->GetComponentInParent(t);
    }
    System::String* Component::get_tag()
    {
        return GameObjectOrRaise()->get_tag();
    }
    void Component::set_tag(System::String* value)
    {
        GameObjectOrRaise()->set_tag(value);
    }
    bool Component::CompareTag(System::String* tag)
    {
        return GameObjectOrRaise()->CompareTag(tag);
    }

    void Component::GetComponentFastPath(System::Type* type, System::IntPtr oneFurtherThanResultValue)
    {
        s_ComponentGetComponentFastPath(this, type, oneFurtherThanResultValue.value);
    }
    void Component::GetComponentsForListInternal(System::Type* searchType, System::Object* resultList)
    {
        s_ComponentGetComponentsForList(this, searchType, resultList);
    }

    void Component::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
    {
        s_ComponentSendMessage(this, methodName, value, int32_t(options));
    }
    void Component::SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options)
    {
        s_ComponentSendMessageUpwards(this, methodName, value, int32_t(options));
    }
    void Component::BroadcastMessage(System::String* methodName, System::Object* parameter, SendMessageOptions options)
    {
        s_ComponentBroadcastMessage(this, methodName, parameter, int32_t(options));
    }

    // ---- Behaviour -------------------------------------------------------------------------------

    bool Behaviour::get_enabled()
    {
        return s_BehaviourGetEnabled(this);
    }
    void Behaviour::set_enabled(bool value)
    {
        s_BehaviourSetEnabled(this, value ? 1 : 0);
    }
    bool Behaviour::get_isActiveAndEnabled()
    {
        return s_BehaviourGetIsActiveAndEnabled(this);
    }

    // ---- GameObject ------------------------------------------------------------------------------

    void GameObject::_ctor()
    {
        _ctor(nullptr);
    }

    void GameObject::_ctor(System::String* name)
    {
        ostrel::ClassInit<Object>();
        Internal_CreateGameObject(this, name);
    }

    void GameObject::_ctor(System::String* name, ostrel::Array<Ref<System::Type>>* components)
    {
        _ctor(name);
        if (components == nullptr)
            ostrel_aot_throw_null_reference();
        // The length is read again before each addition.
        for (int64_t i = 0; i < components->Length(); ++i)
            AddComponent((*components)[i]);
    }

    void GameObject::Internal_CreateGameObject(GameObject* self, System::String* name)
    {
        s_GameObjectCreate(self, name);
    }

    Component* GameObject::AddComponent(System::Type* componentType)
    {
        return s_GameObjectAddComponent(this, componentType);
    }
    Component* GameObject::GetComponent(System::Type* type)
    {
        return s_GameObjectGetComponent(this, type);
    }
    Component* GameObject::GetComponentInChildren(System::Type* type, bool includeInactive)
    {
        return s_GameObjectGetComponentInChildren(this, type, includeInactive ? 1 : 0);
    }
    Component* GameObject::GetComponentInParent(System::Type* type)
    {
        return s_GameObjectGetComponentInParent(this, type);
    }

    System::Array* GameObject::GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType,
        bool recursive, bool includeInactive, bool reverse, System::Object* resultList)
    {
        return s_GameObjectGetComponentsInternal(this, type, useSearchTypeAsArrayReturnType, recursive, includeInactive,
            reverse, resultList);
    }

    void GameObject::GetComponentFastPath(System::Type* type, System::IntPtr oneFurtherThanResultValue)
    {
        s_GameObjectGetComponentFastPath(this, type, oneFurtherThanResultValue.value);
    }

    Transform* GameObject::get_transform()
    {
        return s_GameObjectGetTransform(this);
    }
    int32_t GameObject::get_layer()
    {
        return s_GameObjectGetLayer(this);
    }
    void GameObject::set_layer(int32_t value)
    {
        s_GameObjectSetLayer(this, value);
    }
    void GameObject::SetActive(bool value)
    {
        s_GameObjectSetActive(this, value ? 1 : 0);
    }
    bool GameObject::get_activeSelf()
    {
        return s_GameObjectGetActiveSelf(this);
    }
    bool GameObject::get_activeInHierarchy()
    {
        return s_GameObjectGetActiveInHierarchy(this);
    }
    void GameObject::set_isStatic(bool value)
    {
        s_GameObjectSetIsStatic(this, value ? 1 : 0);
    }
    System::String* GameObject::get_tag()
    {
        return s_GameObjectGetTag(this);
    }
    void GameObject::set_tag(System::String* value)
    {
        s_GameObjectSetTag(this, value);
    }
    bool GameObject::CompareTag(System::String* tag)
    {
        return s_GameObjectCompareTag(this, tag);
    }

    void GameObject::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
    {
        s_GameObjectSendMessage(this, methodName, value, int32_t(options));
    }

    GameObject* GameObject::Find(System::String* name)
    {
        return s_GameObjectFind(name);
    }

    // ---- LudexException --------------------------------------------------------------------------

    void LudexException::_ctor()
    {
        _ctor(NewString("An engine operation failed."));
    }
    void LudexException::_ctor(System::String* message)
    {
        _message = message;
        _HResult = int32_t(0x80004003u);
    }
    void LudexException::_ctor(System::Runtime::Serialization::SerializationInfo* info,
        System::Runtime::Serialization::StreamingContext context)
    {
        System::Exception::_ctor(info, context);
        _HResult = int32_t(0x80004003u);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine, "LudexEngine.CoreModule.dll")

OSTREL_ENUM(LudexEngine::HideFlags)
{
    OSTREL_ENUM_VALUES(None, HideInHierarchy, HideInInspector, DontSaveInEditor, NotEditable, DontSaveInBuild,
        DontUnloadUnusedAsset, DontSave, HideAndDontSave)
}

OSTREL_ENUM(LudexEngine::SendMessageOptions)
{
    OSTREL_ENUM_VALUES(RequireReceiver, DontRequireReceiver)
}

OSTREL_CLASS(LudexEngine::Object, System::Object, Serializable)
{
    OSTREL_FIELD(m_CachedPtr, Private)
    OSTREL_FIELD(instanceIdOffset, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(GetInstanceID)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_METHOD(CompareEngineObjects, Private)
    OSTREL_METHODS(op_Equality, op_Inequality, op_Implicit)
    OSTREL_METHOD(GetNativeAddress, Internal)
    OSTREL_METHOD(HasNativeObject, Internal)
    OSTREL_METHODS(get_name, set_name, get_hideFlags, set_hideFlags)
    OSTREL_STATIC_OVERLOAD(Instantiate, LudexEngine::Object*(LudexEngine::Object*))
    OSTREL_STATIC_OVERLOAD(Instantiate,
        LudexEngine::Object*(LudexEngine::Object*, const LudexEngine::Vector3&, const LudexEngine::Quaternion&))
    OSTREL_STATIC_OVERLOAD(Destroy, void(LudexEngine::Object*, float))
    OSTREL_STATIC_OVERLOAD(Destroy, void(LudexEngine::Object*))
    OSTREL_STATIC_OVERLOAD(DestroyImmediate, void(LudexEngine::Object*, bool))
    OSTREL_STATIC_OVERLOAD(DestroyImmediate, void(LudexEngine::Object*))
    OSTREL_METHODS(DontDestroyOnLoad, FindObjectsOfType)
    OSTREL_STATIC_OVERLOAD(FindObjectOfType, LudexEngine::Object*(System::Type*))
    OSTREL_METHOD(FindObjectFromInstanceID, Internal)
    OSTREL_METHOD(GetName, Private)
    OSTREL_METHOD(SetName, Private)
    OSTREL_STATIC_OVERLOAD(ToString, System::String*(LudexEngine::Object*))
    OSTREL_METHOD(Internal_CloneSingle, Private)
}

OSTREL_CLASS(LudexEngine::Component, LudexEngine::Object)
{
    OSTREL_METHODS(get_transform, get_gameObject)
    OSTREL_OVERLOAD(GetComponent, LudexEngine::Component*(System::Type*))
    OSTREL_OVERLOAD(GetComponentInChildren, LudexEngine::Component*(System::Type*, bool))
    OSTREL_OVERLOAD(GetComponentInParent, LudexEngine::Component*(System::Type*))
    OSTREL_METHODS(get_tag, set_tag, CompareTag)
    OSTREL_OVERLOAD(GetComponents, void(System::Type*, System::Collections::Generic::List<LudexEngine::Component*>*))
    OSTREL_METHOD(GetComponentFastPath, Internal)
    OSTREL_METHOD(GetComponentsForListInternal, Private)
    OSTREL_METHODS(SendMessage, SendMessageUpwards)
    OSTREL_OVERLOAD(BroadcastMessage, void(System::String*, System::Object*, LudexEngine::SendMessageOptions))
    OSTREL_OVERLOAD(BroadcastMessage, void(System::String*))
    OSTREL_OVERLOAD(BroadcastMessage, void(System::String*, LudexEngine::SendMessageOptions))
}

OSTREL_CLASS(LudexEngine::Behaviour, LudexEngine::Component)
{
    OSTREL_METHODS(get_enabled, set_enabled, get_isActiveAndEnabled)
}

OSTREL_CLASS(LudexEngine::GameObject, LudexEngine::Object, Sealed)
{
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, ostrel::Array<ostrel::Ref<System::Type>>*))
    OSTREL_OVERLOAD(AddComponent, LudexEngine::Component*(System::Type*))
    OSTREL_OVERLOAD(GetComponent, LudexEngine::Component*(System::Type*))
    OSTREL_OVERLOAD(GetComponentInChildren, LudexEngine::Component*(System::Type*, bool))
    OSTREL_METHOD(GetComponentInParent)
    OSTREL_METHOD(GetComponentsInternal, Private)
    OSTREL_METHOD(GetComponentFastPath, Internal)
    OSTREL_METHODS(get_transform, get_gameObject, get_layer, set_layer, SetActive, get_activeSelf,
        get_activeInHierarchy, set_isStatic, get_tag, set_tag, CompareTag)
    OSTREL_OVERLOAD(SendMessage, void(System::String*, System::Object*, LudexEngine::SendMessageOptions))
    OSTREL_OVERLOAD(SendMessage, void(System::String*, LudexEngine::SendMessageOptions))
    OSTREL_METHOD(Find)
    OSTREL_METHOD(Internal_CreateGameObject, Private)
}


OSTREL_CLASS(LudexEngine::LudexException, System::Exception, Serializable)
{
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::Runtime::Serialization::SerializationInfo*, System::Runtime::Serialization::StreamingContext))
}
