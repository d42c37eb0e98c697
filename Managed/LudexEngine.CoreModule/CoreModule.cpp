// Declarations of the core module's classes.
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // ---- internal calls ----------------------------------------------------------------------

        OSTREL_ICALL(s_ObjectGetOffsetOfInstanceID, "LudexEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()",
            int32_t())
        OSTREL_ICALL(s_ObjectGetName, "LudexEngine.Object::GetName(LudexEngine.Object)", System::String*(Object*))
        OSTREL_ICALL(s_ObjectSetName, "LudexEngine.Object::SetName(LudexEngine.Object,System.String)",
            void(Object*, System::String*))
        OSTREL_ICALL(s_ObjectGetHideFlags, "LudexEngine.Object::get_hideFlags()", int32_t(Object*))
        OSTREL_ICALL(s_ObjectSetHideFlags, "LudexEngine.Object::set_hideFlags(LudexEngine.HideFlags)",
            void(Object*, int32_t))
        OSTREL_ICALL(s_ObjectToString, "LudexEngine.Object::ToString(LudexEngine.Object)", System::String*(Object*))
        OSTREL_ICALL(s_ObjectCloneSingle, "LudexEngine.Object::Internal_CloneSingle(LudexEngine.Object)",
            Object*(Object*))
        OSTREL_ICALL(s_ObjectInstantiateSingle,
            "LudexEngine.Object::Internal_InstantiateSingle_Injected(LudexEngine.Object,LudexEngine.Vector3&,"
            "LudexEngine.Quaternion&)",
            Object*(Object*, Vector3*, Quaternion*))
        OSTREL_ICALL(s_ObjectDestroy, "LudexEngine.Object::Destroy(LudexEngine.Object,System.Single)",
            void(Object*, float))
        OSTREL_ICALL(s_ObjectDestroyImmediate,
            "LudexEngine.Object::DestroyImmediate(LudexEngine.Object,System.Boolean)", void(Object*, uint8_t))
        OSTREL_ICALL(s_ObjectDontDestroyOnLoad, "LudexEngine.Object::DontDestroyOnLoad(LudexEngine.Object)",
            void(Object*))
        OSTREL_ICALL(s_ObjectFindObjectsOfType, "LudexEngine.Object::FindObjectsOfType(System.Type)",
            ostrel::Array<Ref<Object>>*(System::Type*))
        OSTREL_ICALL(s_ObjectFindObjectFromInstanceID, "LudexEngine.Object::FindObjectFromInstanceID(System.Int32)",
            Object*(int32_t))

        OSTREL_ICALL(s_ComponentGetTransform, "LudexEngine.Component::get_transform()", Transform*(Component*))
        OSTREL_ICALL(s_ComponentGetGameObject, "LudexEngine.Component::get_gameObject()", GameObject*(Component*))
        OSTREL_ICALL(s_ComponentGetComponentFastPath,
            "LudexEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
            void(Component*, System::Type*, void*))
        OSTREL_ICALL(s_ComponentGetComponentsForList,
            "LudexEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
            void(Component*, System::Type*, System::Object*))
        OSTREL_ICALL(s_ComponentSendMessage,
            "LudexEngine.Component::SendMessage(System.String,System.Object,LudexEngine.SendMessageOptions)",
            void(Component*, System::String*, System::Object*, int32_t))
        OSTREL_ICALL(s_ComponentSendMessageUpwards,
            "LudexEngine.Component::SendMessageUpwards(System.String,System.Object,LudexEngine.SendMessageOptions)",
            void(Component*, System::String*, System::Object*, int32_t))
        OSTREL_ICALL(s_ComponentBroadcastMessage,
            "LudexEngine.Component::BroadcastMessage(System.String,System.Object,LudexEngine.SendMessageOptions)",
            void(Component*, System::String*, System::Object*, int32_t))

        OSTREL_ICALL(s_BehaviourGetEnabled, "LudexEngine.Behaviour::get_enabled()", bool(Behaviour*))
        OSTREL_ICALL(s_BehaviourSetEnabled, "LudexEngine.Behaviour::set_enabled(System.Boolean)",
            void(Behaviour*, uint8_t))
        OSTREL_ICALL(s_BehaviourGetIsActiveAndEnabled, "LudexEngine.Behaviour::get_isActiveAndEnabled()",
            bool(Behaviour*))

        OSTREL_ICALL(s_GameObjectCreate,
            "LudexEngine.GameObject::Internal_CreateGameObject(LudexEngine.GameObject,System.String)",
            void(GameObject*, System::String*))
        OSTREL_ICALL(s_GameObjectAddComponent, "LudexEngine.GameObject::Internal_AddComponentWithType(System.Type)",
            Component*(GameObject*, System::Type*))
        OSTREL_ICALL(s_GameObjectGetComponent, "LudexEngine.GameObject::GetComponent(System.Type)",
            Component*(GameObject*, System::Type*))
        OSTREL_ICALL(s_GameObjectGetComponentInChildren,
            "LudexEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
            Component*(GameObject*, System::Type*, uint8_t))
        OSTREL_ICALL(s_GameObjectGetComponentInParent, "LudexEngine.GameObject::GetComponentInParent(System.Type)",
            Component*(GameObject*, System::Type*))
        OSTREL_ICALL(s_GameObjectGetComponentsInternal,
            "LudexEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,"
            "System.Boolean,System.Object)",
            System::Array*(GameObject*, System::Type*, uint8_t, uint8_t, uint8_t, uint8_t, System::Object*))
        OSTREL_ICALL(s_GameObjectGetComponentFastPath,
            "LudexEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
            void(GameObject*, System::Type*, void*))
        OSTREL_ICALL(s_GameObjectGetTransform, "LudexEngine.GameObject::get_transform()", Transform*(GameObject*))
        OSTREL_ICALL(s_GameObjectGetLayer, "LudexEngine.GameObject::get_layer()", int32_t(GameObject*))
        OSTREL_ICALL(s_GameObjectSetLayer, "LudexEngine.GameObject::set_layer(System.Int32)",
            void(GameObject*, int32_t))
        OSTREL_ICALL(s_GameObjectSetActive, "LudexEngine.GameObject::SetActive(System.Boolean)",
            void(GameObject*, uint8_t))
        OSTREL_ICALL(s_GameObjectGetActiveSelf, "LudexEngine.GameObject::get_activeSelf()", bool(GameObject*))
        OSTREL_ICALL(s_GameObjectGetActiveInHierarchy, "LudexEngine.GameObject::get_activeInHierarchy()",
            bool(GameObject*))
        OSTREL_ICALL(s_GameObjectSetIsStatic, "LudexEngine.GameObject::set_isStatic(System.Boolean)",
            void(GameObject*, uint8_t))
        OSTREL_ICALL(s_GameObjectGetTag, "LudexEngine.GameObject::get_tag()", System::String*(GameObject*))
        OSTREL_ICALL(s_GameObjectSetTag, "LudexEngine.GameObject::set_tag(System.String)",
            void(GameObject*, System::String*))
        OSTREL_ICALL(s_GameObjectCompareTag, "LudexEngine.GameObject::CompareTag(System.String)",
            bool(GameObject*, System::String*))
        OSTREL_ICALL(s_GameObjectSendMessage,
            "LudexEngine.GameObject::SendMessage(System.String,System.Object,LudexEngine.SendMessageOptions)",
            void(GameObject*, System::String*, System::Object*, int32_t))
        OSTREL_ICALL(s_GameObjectFind, "LudexEngine.GameObject::Find(System.String)", GameObject*(System::String*))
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
}
