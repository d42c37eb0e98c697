/*
 * Implements the internal calls of the managed GameObject and Object classes. A call enters one of
 * the thin functions in the last unnamed namespace, which resolves its managed references to
 * native objects, hands over to an operation in the named namespaces or straight to the engine,
 * and wraps what comes back as a managed object, string or array. Component lookups, apart from
 * the fast path, meet in Query, which differs between callers only by its flags. The macro lines
 * at the end tie each entry function to its table row, and nothing else here refers to those
 * functions.
 */
#include "Runtime/Export/Scripting/GameObjectBindings.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Reports carry this fixed source name and the fixed line numbers below, not the position of
    // the logging call in this code, so editing or moving the code leaves the reported location
    // unchanged.
    const char* const kSource = "Runtime/Export/Scripting/GameObjectExport";
    // The lines the AddComponent reports name.
    constexpr int kInvalidTypeLogLine = 55;
    constexpr int kBaseMonoBehaviourLogLine = 62;
    constexpr int kNotEngineTypeLogLine = 72;
    constexpr int kAddFailedLogLine = 98;
}

namespace GameObjectBindings
{
    ScriptingStringPtr GetTag(GameObject& gameObject)
    {
        // A missing tag manager and an empty tag name end in the same exception. The return
        // dereferences name without another test, so it depends on the raise leaving the function.
        TagManager* tags = GetTagManagerPtr();
        const core::string* name = tags != nullptr ? &tags->GetTagName(gameObject.GetTag()) : nullptr;
        if (name == nullptr || name->empty())
            Scripting::RaiseLudexException("GameObject has undefined tag!");
        return ScriptingApi::NewStringWithLength(name->c_str(), int32_t(name->size()));
    }

    void SetTag(GameObject& gameObject, const core::string& tag)
    {
        // The ID stays 32 bits wide until it has been compared with kNotFound; only a found ID is
        // narrowed to the 16 bits that the game object stores. Narrowing first could turn the
        // not-found value into an ordinary tag.
        const uint32_t id = StringToTagChecked(tag, &gameObject);
        if (id != TagManager::kNotFound)
            gameObject.SetTag(uint16_t(id));
    }

    bool CompareTag(GameObject& gameObject, const core::string& tag)
    {
        const uint32_t id = StringToTagChecked(tag, &gameObject);
        // The test for kNotFound comes first so that an unknown name can never count as equal,
        // whatever value the game object's own tag has.
        return id != TagManager::kNotFound && id == gameObject.GetTag();
    }

    // The managed object exists before its native half: the native object is created here and then
    // linked to the reference passed in, which is why nothing is returned.
    void Internal_CreateGameObject(ScriptingObjectPtr managed, const char* name)
    {
        GameObject* gameObject = GameObjectExport::NewGameObject(name);
        Scripting::ConnectScriptingWrapperToObject(managed, gameObject);
    }

    ScriptingObjectPtr Find(const char* path)
    {
        Transform* transform = FindActiveTransformWithPath(path);
        // The search yields a Transform, but the caller gets the wrapper of the game object that
        // owns it.
        return transform != nullptr ? Scripting::GetManagedWrapper(transform->GetGameObjectPtr()) : nullptr;
    }
}

namespace GameObjectExport
{
    // Chooses between two ways of adding. A class derived from MonoBehaviour is added as the
    // native MonoBehaviour type plus its managed class; another class must carry a native class
    // descriptor and is added by that alone. For example, a user script takes the first way and an
    // engine component such as Transform the second.
    Component* AddComponent(GameObject& gameObject, ScriptingObjectPtr type)
    {
        // A null type object is never passed to the runtime; it joins the case of a type without a
        // class, and both get the same warning.
        ScriptingClassPtr klass = type != nullptr ? ScriptingApi::ClassFromTypeObject(type) : nullptr;
        if (klass == nullptr)
        {
            LogFormattedWithMode(kLogModeScriptingWarning, kSource, kInvalidTypeLogLine, gameObject.GetInstanceID(),
                "AddComponent asking for invalid type");
            return nullptr;
        }
        // This lookup may give null. The equality test then fails, because klass is known to be
        // non-null by now, and the subclass test is skipped, so the class is handled as a native
        // type.
        ScriptingClassPtr monoBehaviour = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            "MonoBehaviour");
        // The base class itself is refused before the subclass test, so it gets a message of its
        // own that tells the user to derive from it.
        if (klass == monoBehaviour)
        {
            LogFormattedWithMode(kLogModeError, kSource, kBaseMonoBehaviourLogLine, gameObject.GetInstanceID(),
                "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and "
                "add it instead.");
            return nullptr;
        }
        core::string error(kMemTempAlloc);
        // The ID is read before anything is added because the game object may be gone afterwards,
        // when reading it through the reference would touch freed memory.
        const int32_t gameObjectID = gameObject.GetInstanceID();
        Component* added = nullptr;
        if (monoBehaviour != nullptr && ScriptingApi::ClassIsSubclassOf(klass, monoBehaviour))
        {
            // A script component: its loaded script, or one made at run time for a class that has none.
            const MonoScript* script = GetScriptingManager().FindLoadedScript(klass);
            // Only the existence of a script matters here: the add that follows receives the
            // managed class and not the script. The script must be in place before that add runs.
            if (script == nullptr)
                CreateMonoScriptForClass(klass);
            // The leading colons select the engine's global function rather than this function of
            // the same name.
            added = ::AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass, &error);
        }
        else
        {
            // The descriptor is attached to the managed class as user data. Null means the class
            // has no native counterpart, so there is nothing to add.
            const ClassDescriptor* native = static_cast<const ClassDescriptor*>(ScriptingClassGetUserData(klass));
            if (native == nullptr)
            {
                LogFormattedWithMode(kLogModeScriptingWarning, kSource, kNotEngineTypeLogLine,
                    gameObject.GetInstanceID(), "AddComponent asking for \"%s\" which is not a Ludex engine type.",
                    ScriptingApi::ClassName(klass));
                return nullptr;
            }
            // A native component has no managed script class to pass, hence the null.
            added = ::AddComponent(gameObject, native, nullptr, &error);
        }
        // The added components' awake calls may have destroyed the game object.
        const bool gameObjectAlive = Object::IDToPointerThreadSafe(gameObjectID, false) == &gameObject;
        // A failure that left no text gives null without a log entry. When the game object is
        // gone, the entry names object 0 instead of an ID that no longer leads to it.
        if (added == nullptr && !error.empty())
            LogFormattedWithMode(kLogModeLog, kSource, kAddFailedLogLine, gameObjectAlive ? gameObjectID : 0, "%s",
                error.c_str());
        return added;
    }

    GameObject* NewGameObject(const char* name)
    {
        // Only a null name gets the default. An empty name is passed on as it is, so callers must
        // keep null and empty apart.
        return &CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
    }
}

namespace LudexEngineObjectBindings
{
    core::string ToString(Object* object)
    {
        return GetObjectDescription(object);
    }

    ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID)
    {
        return Scripting::GetManagedWrapper(Object::FindInstanceIDInMemory(instanceID, true));
    }
}

namespace
{
    // Passes the stored length along, so the text is not cut at a zero byte inside it.
    ScriptingStringPtr ReturnString(const core::string& text)
    {
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }

    // ---- LudexEngine.GameObject -----------------------------------------------------------------

    ScriptingObjectPtr Query(GameObject& gameObject, ScriptingObjectPtr type, ScriptingObjectPtr list, bool recursive,
        bool single, bool includeInactive, int32_t direction, bool typedArray)
    {
        ComponentQueryRequest request;
        request.gameObject = &gameObject;
        request.type = type;
        request.resultList = list;
        request.recursive = recursive;
        request.single = single;
        request.includeInactive = includeInactive;
        request.direction = direction;
        request.typedArray = typedArray;
        return GetComponentsOfTypeOrRaise(request);
    }

    // Looks at this game object alone, without recursion, and asks for inactive ones too, so the
    // lookup does not ask for the object to be active.
    ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        ManagedSelf<GameObject> receiver(self);
        ScriptingObjectHolder typeHolder(type);
        return Query(receiver.GetReference(), typeHolder.Get(), nullptr, false, true, true, kComponentQueryDown, true);
    }
    void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* pastResultSlot)
    {
        GameObject& gameObject = ManagedSelf<GameObject>(self).GetReference();
        // The caller passes the address just after its result slot, so the slot lies one reference
        // lower. With 8-byte references, an argument of 0x1008 means the result goes to 0x1000.
        void* slot = static_cast<ScriptingObjectPtr*>(pastResultSlot) - 1;
        // The slot belongs to the caller's frame or object, so the write goes through the
        // runtime's reference store like the holders' writes do.
        ScriptingApi::StoreReference(slot, GetComponentFastPath(gameObject, type));
    }
    ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
        uint8_t includeInactive)
    {
        ManagedSelf<GameObject> receiver(self);
        ScriptingObjectHolder typeHolder(type);
        // Flags from managed code arrive as bytes, and a nonzero byte counts as true.
        return Query(receiver.GetReference(), typeHolder.Get(), nullptr, true, true, includeInactive != 0,
            kComponentQueryDown, true);
    }
    ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        ManagedSelf<GameObject> receiver(self);
        ScriptingObjectHolder typeHolder(type);
        // Searches upwards and leaves inactive objects out; this call has no parameter to change
        // that.
        return Query(receiver.GetReference(), typeHolder.Get(), nullptr, true, true, false, kComponentQueryUp, true);
    }
    ScriptingArrayPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
        uint8_t useSearchTypeAsArrayReturnType, uint8_t recursive, uint8_t includeInactive, uint8_t reverse,
        ScriptingObjectPtr resultList)
    {
        ManagedSelf<GameObject> receiver(self);
        ScriptingObjectHolder typeHolder(type);
        ScriptingObjectHolder listHolder(resultList);
        // The one caller that asks for several results and may supply a list to fill. Reverse
        // selects the direction: recursive 1 with reverse 1 searches the parents, recursive 1 with
        // reverse 0 the children.
        return static_cast<ScriptingArrayPtr>(Query(receiver.GetReference(), typeHolder.Get(), listHolder.Get(),
            recursive != 0, false, includeInactive != 0, reverse != 0 ? kComponentQueryUp : kComponentQueryDown,
            useSearchTypeAsArrayReturnType != 0));
    }
    ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        ManagedSelf<GameObject> receiver(self);
        ScriptingObjectHolder typeHolder(type);
        return Scripting::GetManagedWrapper(GameObjectExport::AddComponent(receiver.GetReference(), typeHolder.Get()));
    }
    ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
    {
        GameObject& gameObject = ManagedSelf<GameObject>(self).GetReference();
        // The component at index 0 is taken to be the transform, which fits NewGameObject creating
        // its objects with a Transform. A game object without components gives null.
        return gameObject.GetComponentCount() > 0
            ? Scripting::GetManagedWrapper(gameObject.GetComponentAtIndex(0))
            : nullptr;
    }
    int32_t GameObject_get_layer(ScriptingObjectPtr self)
    {
        return int32_t(ManagedSelf<GameObject>(self).GetReference().GetLayer());
    }
    void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer)
    {
        ManagedSelf<GameObject>(self).GetReference().SetLayer(uint32_t(layer));
    }
    void GameObject_SetActive(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<GameObject>(self).GetReference().SetActive(value != 0);
    }
    bool GameObject_get_activeSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<GameObject>(self).GetReference().IsSelfActive();
    }
    bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
    {
        return ManagedSelf<GameObject>(self).GetReference().IsActive();
    }
    void GameObject_set_isStatic(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<GameObject>(self).GetReference().SetIsStatic(value != 0);
    }
    ScriptingStringPtr GameObject_get_tag(ScriptingObjectPtr self)
    {
        return GameObjectBindings::GetTag(ManagedSelf<GameObject>(self).GetReference());
    }
    void GameObject_set_tag(ScriptingObjectPtr self, ScriptingStringPtr value)
    {
        // Both references are held first, then the receiver is resolved, and the text is converted
        // last. A destroyed receiver therefore raises before any string work, and a null tag
        // reaches SetTag as an empty name.
        ManagedSelf<GameObject> receiver(self);
        StringArgumentMarshaller tag(value);
        GameObject& gameObject = receiver.GetReference();
        GameObjectBindings::SetTag(gameObject, tag.GetString());
    }
    bool GameObject_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr value)
    {
        ManagedSelf<GameObject> receiver(self);
        StringArgumentMarshaller tag(value);
        GameObject& gameObject = receiver.GetReference();
        return GameObjectBindings::CompareTag(gameObject, tag.GetString());
    }
    void GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value,
        int32_t /*options*/)
    {
        ManagedSelf<GameObject> receiver(self);
        StringArgumentMarshaller name(methodName);
        ScriptingObjectHolder argument(value);
        GameObject& gameObject = receiver.GetReference();
        // A null method name is passed on as an empty string, while a null argument stays null.
        Scripting::SendMessageToGameObject(gameObject, name.GetCStringOrEmpty(), argument.Get());
    }
    void GameObject_Internal_CreateGameObject(ScriptingObjectPtr managed, ScriptingStringPtr name)
    {
        ScriptingObjectHolder self(managed);
        StringArgumentMarshaller text(name);
        // GetCString keeps a null name null, which is what makes NewGameObject apply its default.
        // Using GetCStringOrEmpty here would create an object with an empty name instead.
        GameObjectBindings::Internal_CreateGameObject(self.Get(), text.GetCString());
    }
    ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
    {
        StringArgumentMarshaller path(name);
        return GameObjectBindings::Find(path.GetCStringOrEmpty());
    }

    // ---- LudexEngine.Object ---------------------------------------------------------------------

    void Object_Destroy(ScriptingObjectPtr object, float delay)
    {
        // Works from the instance ID instead of a native pointer, so a null or already destroyed
        // reference becomes ID 0 and does not raise here.
        Scripting::DestroyObjectFromScripting(Scripting::GetInstanceIDFromScriptingWrapper(object), delay);
    }
    void Object_DestroyImmediate(ScriptingObjectPtr object, uint8_t /*allowDestroyingAssets*/)
    {
        // GetPtr passes null on for a null or destroyed reference, leaving that case to the
        // callee, unlike the calls below that use GetReference and raise.
        Scripting::DestroyObjectFromScriptingImmediate(ManagedSelf<Object>(object).GetPtr());
    }
    ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr type)
    {
        return Scripting::FindObjectsOfType(type, 1);
    }
    void Object_DontDestroyOnLoad(ScriptingObjectPtr object)
    {
        GetRuntimeSceneManager().DontDestroyOnLoad(&ManagedSelf<Object>(object).GetReference());
    }
    int32_t Object_get_hideFlags(ScriptingObjectPtr self)
    {
        return int32_t(ManagedSelf<Object>(self).GetReference().GetHideFlags());
    }
    void Object_set_hideFlags(ScriptingObjectPtr self, int32_t flags)
    {
        // The cast keeps all 32 bits, so flags written here and read back through the getter's
        // opposite cast give the same integer, even a negative one.
        ManagedSelf<Object>(self).GetReference().SetHideFlags(uint32_t(flags));
    }
    int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
    {
        return Object::GetInstanceIDOffset();
    }
    ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr data)
    {
        return Scripting::GetManagedWrapper(CloneObject(ManagedSelf<Object>(data).GetReference()));
    }
    ScriptingObjectPtr Object_Internal_InstantiateSingle_Injected(ScriptingObjectPtr data, const Vector3f* position,
        const Quaternionf* rotation)
    {
        Object& source = ManagedSelf<Object>(data).GetReference();
        // The source is checked before the pose is read. Position and rotation come by address and
        // are dereferenced directly, so both must point to values.
        return Scripting::GetManagedWrapper(InstantiateObject(source, *position, *rotation));
    }
    ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
    {
        // Uses GetPtr so that a null or destroyed object can still be described instead of
        // raising.
        return ReturnString(LudexEngineObjectBindings::ToString(ManagedSelf<Object>(object).GetPtr()));
    }
    ScriptingStringPtr Object_GetName(ScriptingObjectPtr object)
    {
        return ScriptingApi::NewString(ManagedSelf<Object>(object).GetReference().GetName());
    }
    void Object_SetName(ScriptingObjectPtr object, ScriptingStringPtr name)
    {
        ManagedSelf<Object> receiver(object);
        StringArgumentMarshaller text(name);
        Object& target = receiver.GetReference();
        // A null name clears the object's name to an empty string.
        target.SetName(text.GetCStringOrEmpty());
    }
    ScriptingObjectPtr Object_FindObjectFromInstanceID(int32_t instanceID)
    {
        return LudexEngineObjectBindings::FindObjectFromInstanceID(instanceID);
    }
}

// Builds every name from the member. GetComponent, for example, binds GameObject_GetComponent to
// the row LudexEngine_GameObject_GetComponent, so the function's name after the prefix must match
// its row exactly; a mismatch in name or signature stops the build.
#define GAMEOBJECT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_GameObject, member, &GameObject_##member)
#define OBJECT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Object, member, &Object_##member)

// A new internal call needs its entry function above and a line here. Without the line the
// function still compiles but is never listed for registration.
GAMEOBJECT_BINDING(GetComponent)
GAMEOBJECT_BINDING(GetComponentFastPath)
GAMEOBJECT_BINDING(GetComponentInChildren)
GAMEOBJECT_BINDING(GetComponentInParent)
GAMEOBJECT_BINDING(GetComponentsInternal)
GAMEOBJECT_BINDING(Internal_AddComponentWithType)
GAMEOBJECT_BINDING(get_transform)
GAMEOBJECT_BINDING(get_layer)
GAMEOBJECT_BINDING(set_layer)
GAMEOBJECT_BINDING(SetActive)
GAMEOBJECT_BINDING(get_activeSelf)
GAMEOBJECT_BINDING(get_activeInHierarchy)
GAMEOBJECT_BINDING(set_isStatic)
GAMEOBJECT_BINDING(get_tag)
GAMEOBJECT_BINDING(set_tag)
GAMEOBJECT_BINDING(CompareTag)
GAMEOBJECT_BINDING(SendMessage)
GAMEOBJECT_BINDING(Internal_CreateGameObject)
GAMEOBJECT_BINDING(Find)

OBJECT_BINDING(Destroy)
OBJECT_BINDING(DestroyImmediate)
OBJECT_BINDING(FindObjectsOfType)
OBJECT_BINDING(DontDestroyOnLoad)
OBJECT_BINDING(get_hideFlags)
OBJECT_BINDING(set_hideFlags)
OBJECT_BINDING(GetOffsetOfInstanceIDInCPlusPlusObject)
OBJECT_BINDING(Internal_CloneSingle)
OBJECT_BINDING(Internal_InstantiateSingle_Injected)
OBJECT_BINDING(ToString)
OBJECT_BINDING(GetName)
OBJECT_BINDING(SetName)
OBJECT_BINDING(FindObjectFromInstanceID)
