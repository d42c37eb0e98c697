// The first classes of "LudexEngine.CoreModule.dll", the engine's core scripting API: the managed
// halves of engine objects and the classes the scripting bridge calls when the assemblies load and
// when it reports exceptions. Their members are the least the bridge needs so far.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    struct Vector3;
    struct Quaternion;
    struct GameObject;
    struct Transform;

    // Passed through to and from the engine unchanged.
    enum class HideFlags : int32_t
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSaveInEditor = 4,
        NotEditable = 8,
        DontSaveInBuild = 16,
        DontUnloadUnusedAsset = 32,
        DontSave = 52,
        HideAndDontSave = 61,
    };

    enum class SendMessageOptions : int32_t
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    };

    // The verified cast of compiled code: null stays null, an object that is not a T raises
    // InvalidCastException.
    template<typename T>
    T* CastChecked(System::Object* object)
    {
        if (object == nullptr)
            return nullptr;
        T* cast = ostrel::As<T>(object);
        if (cast == nullptr)
            ostrel_aot_throw_invalid_cast();
        return cast;
    }

    // The native counterpart a plain wrapper class owns through its first own field (m_Ptr): taken
    // once, by Dispose or by the finaliser on the runtime's finaliser thread, and zero afterwards.
    // The finaliser only hands the address to the counterpart's release; it reaches no engine object.
    namespace PlainWrapper
    {
        // The counterpart's address for an instance call; ArgumentNullException for "_ludex_self"
        // once it was released.
        inline void* SelfOrRaise(const System::IntPtr& field)
        {
            void* native = __atomic_load_n(&field.value, __ATOMIC_ACQUIRE);
            if (native == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("_ludex_self"));
            return native;
        }
        // The address for its one release, or null when it was already taken.
        inline void* Take(System::IntPtr& field)
        {
            return __atomic_exchange_n(&field.value, nullptr, __ATOMIC_ACQ_REL);
        }

        // Equals(object): false for null and for an object of another class, true for the object
        // itself, else the typed Equals.
        template<typename T>
        bool EqualsOfSameClass(T* self, System::Object* other)
        {
            if (other == nullptr)
                return false;
            if (other == self)
                return true;
            return other->klass == self->klass && self->Equals(static_cast<T*>(other));
        }

        // The typed Equals of wrappers over native values: false for null, true for the same
        // object or counterpart, else the counterparts compared.
        template<typename T, typename Compare>
        bool CounterpartsEqual(T* self, T* other, System::IntPtr T::*field, Compare compare)
        {
            if (other == nullptr)
                return false;
            if (other == self || (other->*field).value == (self->*field).value)
                return true;
            return compare(SelfOrRaise(self->*field), (other->*field).value);
        }
    }

    // The managed half of an engine object. m_CachedPtr, the first field after the object header,
    // holds the native object's address; the engine writes it when it binds the wrapper and zeroes
    // it when the native object is destroyed. Managed code only reads it.
    struct Object : System::Object
    {
        System::IntPtr m_CachedPtr;

        // Byte offset of the instance ID in every native object; -1 until first asked.
        static constinit inline int32_t instanceIdOffset = -1;

        // Refs of engine objects compare and test through op_Equality and op_Implicit.
        static constexpr bool kOstrelOwnEquality = true;

        static void _cctor() { instanceIdOffset = -1; }

        using System::Object::ToString;

        int32_t GetInstanceID();
        int32_t GetHashCodeImpl() { return System::Object::GetHashCodeImpl(); }
        bool EqualsImpl(System::Object* other);
        System::String* ToStringImpl() { return ToString(this); }

        // Reads only m_CachedPtr: two distinct wrappers are never equal; a null reference equals
        // any wrapper whose native object is gone or was never made.
        static bool CompareEngineObjects(Object* a, Object* b)
        {
            if (a == b)
                return true;
            if (a == nullptr)
                return b->m_CachedPtr.value == nullptr;
            if (b == nullptr)
                return a->m_CachedPtr.value == nullptr;
            return false;
        }
        static bool op_Equality(Object* x, Object* y) { return CompareEngineObjects(x, y); }
        static bool op_Inequality(Object* x, Object* y) { return !CompareEngineObjects(x, y); }
        // The truth test: a non-null reference to a live native object.
        static bool op_Implicit(Object* exists) { return !CompareEngineObjects(exists, nullptr); }

        System::IntPtr GetNativeAddress() { return m_CachedPtr; }
        bool HasNativeObject() { return m_CachedPtr.value != nullptr; }

        System::String* get_name() { return GetName(this); }
        void set_name(System::String* value) { SetName(this, value); }
        HideFlags get_hideFlags();
        void set_hideFlags(HideFlags value);

        static Object* Instantiate(Object* original);
        static Object* Instantiate(Object* original, const Vector3& position, const Quaternion& rotation);
        template<typename T>
        static T* Instantiate(T* original)
        {
            CheckNullArgument(original);
            T* clone = CastChecked<T>(Internal_CloneSingle(original));
            if (CompareEngineObjects(clone, nullptr))
                RaiseCloneDestroyed();
            return clone;
        }
        template<typename T>
        static T* Instantiate(T* original, const Vector3& position, const Quaternion& rotation)
        {
            return CastChecked<T>(Instantiate(static_cast<Object*>(original), position, rotation));
        }
        // A script's reference: the clone has the reference's type.
        template<typename T>
        static T* Instantiate(const ostrel::Ref<T>& original)
        {
            return Instantiate<T>(original.Get());
        }
        template<typename T>
        static T* Instantiate(const ostrel::Ref<T>& original, const Vector3& position, const Quaternion& rotation)
        {
            return Instantiate<T>(original.Get(), position, rotation);
        }

        static void Destroy(Object* obj, float t);
        static void Destroy(Object* obj) { Destroy(obj, 0.0f); }
        static void DestroyImmediate(Object* obj, bool allowDestroyingAssets);
        static void DestroyImmediate(Object* obj) { DestroyImmediate(obj, false); }
        static void DontDestroyOnLoad(Object* target);

        static ostrel::Array<ostrel::Ref<Object>>* FindObjectsOfType(System::Type* type);
        static Object* FindObjectOfType(System::Type* type);
        template<typename T>
        static T* FindObjectOfType()
        {
            return CastChecked<T>(FindObjectOfType(ostrel::TypeObjectOf<T>()));
        }
        static Object* FindObjectFromInstanceID(int32_t instanceID);

        // Private in managed code.
        static System::String* GetName(Object* obj);
        static void SetName(Object* obj, System::String* name);
        static System::String* ToString(Object* obj);
        static Object* Internal_CloneSingle(Object* data);
        static void CheckNullArgument(Object* original);
        [[noreturn]] static void RaiseCloneDestroyed();
    };

    struct Component : Object
    {
        Transform* get_transform();
        // Null when the component has no game object or it has no managed wrapper; members called
        // through it then raise NullReferenceException instead of running on a null object.
        ostrel::Ref<GameObject> get_gameObject();

        // Shortcuts to the component's game object.
        Component* GetComponent(System::Type* type);
        Component* GetComponentInChildren(System::Type* t, bool includeInactive);
        Component* GetComponentInParent(System::Type* t);
        System::String* get_tag();
        void set_tag(System::String* value);
        bool CompareTag(System::String* tag);

        template<typename T>
        T* GetComponent()
        {
            System::Object* cells[2] = {nullptr, nullptr};
            GetComponentFastPath(ostrel::TypeObjectOf<T>(), System::IntPtr{&cells[1]});
            return static_cast<T*>(cells[0]);
        }
        template<typename T>
        T* GetComponentInChildren()
        {
            return CastChecked<T>(GetComponentInChildren(ostrel::TypeObjectOf<T>(), false));
        }
        template<typename T>
        T* GetComponentInParent()
        {
            return CastChecked<T>(GetComponentInParent(ostrel::TypeObjectOf<T>()));
        }
        template<typename T>
        void GetComponents(System::Collections::Generic::List<T*>* results)
        {
            GetComponentsForListInternal(ostrel::TypeObjectOf<T>(), results);
        }
        void GetComponents(System::Type* type, System::Collections::Generic::List<Component*>* results)
        {
            GetComponentsForListInternal(type, results);
        }

        void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
        void SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options);
        void BroadcastMessage(System::String* methodName, System::Object* parameter, SendMessageOptions options);
        void BroadcastMessage(System::String* methodName)
        {
            BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
        }
        void BroadcastMessage(System::String* methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, nullptr, options);
        }

        void GetComponentFastPath(System::Type* type, System::IntPtr oneFurtherThanResultValue);
        void GetComponentsForListInternal(System::Type* searchType, System::Object* resultList);

        GameObject* GameObjectOrRaise();
    };

    struct Behaviour : Component
    {
        bool get_enabled();
        void set_enabled(bool value);
        bool get_isActiveAndEnabled();
    };

    struct GameObject : Object
    {
        void _ctor();
        void _ctor(System::String* name);
        void _ctor(System::String* name, ostrel::Array<ostrel::Ref<System::Type>>* components);

        Component* AddComponent(System::Type* componentType);
        template<typename T>
        T* AddComponent()
        {
            return static_cast<T*>(ostrel::As<T>(AddComponent(ostrel::TypeObjectOf<T>())));
        }

        Component* GetComponent(System::Type* type);
        Component* GetComponentInChildren(System::Type* type, bool includeInactive);
        Component* GetComponentInParent(System::Type* type);
        System::Array* GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType, bool recursive,
            bool includeInactive, bool reverse, System::Object* resultList);

        template<typename T>
        T* GetComponent()
        {
            System::Object* cells[2] = {nullptr, nullptr};
            GetComponentFastPath(ostrel::TypeObjectOf<T>(), System::IntPtr{&cells[1]});
            return static_cast<T*>(cells[0]);
        }
        template<typename T>
        T* GetComponentInChildren(bool includeInactive)
        {
            return CastChecked<T>(GetComponentInChildren(ostrel::TypeObjectOf<T>(), includeInactive));
        }
        template<typename T>
        void GetComponents(System::Collections::Generic::List<T*>* results)
        {
            GetComponentsInternal(ostrel::TypeObjectOf<T>(), false, false, true, false, results);
        }
        template<typename T>
        void GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results)
        {
            GetComponentsInternal(ostrel::TypeObjectOf<T>(), true, true, includeInactive, false, results);
        }
        template<typename T>
        void GetComponentsInParent(bool includeInactive, System::Collections::Generic::List<T*>* results)
        {
            GetComponentsInternal(ostrel::TypeObjectOf<T>(), true, true, includeInactive, true, results);
        }
        template<typename T>
        ostrel::Array<ostrel::Ref<T>>* GetComponents()
        {
            return CastChecked<ostrel::Array<ostrel::Ref<T>>>(
                GetComponentsInternal(ostrel::TypeObjectOf<T>(), true, false, true, false, nullptr));
        }
        template<typename T>
        ostrel::Array<ostrel::Ref<T>>* GetComponentsInChildren(bool includeInactive)
        {
            return CastChecked<ostrel::Array<ostrel::Ref<T>>>(
                GetComponentsInternal(ostrel::TypeObjectOf<T>(), true, true, includeInactive, false, nullptr));
        }
        template<typename T>
        ostrel::Array<ostrel::Ref<T>>* GetComponentsInParent(bool includeInactive)
        {
            return CastChecked<ostrel::Array<ostrel::Ref<T>>>(
                GetComponentsInternal(ostrel::TypeObjectOf<T>(), true, true, includeInactive, true, nullptr));
        }
        void GetComponentFastPath(System::Type* type, System::IntPtr oneFurtherThanResultValue);

        Transform* get_transform();
        GameObject* get_gameObject() { return this; }
        int32_t get_layer();
        void set_layer(int32_t value);
        void SetActive(bool value);
        bool get_activeSelf();
        bool get_activeInHierarchy();
        void set_isStatic(bool value);
        System::String* get_tag();
        void set_tag(System::String* value);
        bool CompareTag(System::String* tag);

        void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
        void SendMessage(System::String* methodName, SendMessageOptions options)
        {
            SendMessage(methodName, nullptr, options);
        }

        static GameObject* Find(System::String* name);

        static void Internal_CreateGameObject(GameObject* self, System::String* name);
    };

    struct Coroutine;

    // Base of script components: invocation by name and coroutines (MonoBehaviour.cpp).
    struct MonoBehaviour : Behaviour
    {
        void _ctor() {}

        void Invoke(System::String* methodName, float time);
        // A repeat rate of 0 schedules one call; a rate that is not above 1e-5 raises LudexException.
        void InvokeRepeatedly(System::String* methodName, float time, float repeatRate);
        void CancelInvoke();
        void CancelInvoke(System::String* methodName);
        bool IsInvoking();
        bool IsInvoking(System::String* methodName);

        Coroutine* StartCoroutine(System::String* methodName) { return StartCoroutine(methodName, nullptr); }
        Coroutine* StartCoroutine(System::String* methodName, System::Object* value);
        Coroutine* StartCoroutine(System::Collections::IEnumerator* routine);
        Coroutine* StartCoroutineDirect(System::Collections::IEnumerator* routine) { return StartCoroutine(routine); }
        void StopCoroutine(System::Collections::IEnumerator* routine);
        void StopCoroutine(Coroutine* routine);
        void StopCoroutine(System::String* methodName);
        void StopAllCoroutines();
        bool get_useGUILayout();
        void set_useGUILayout(bool value);
        static void PrintMessage(System::Object* message);
        System::String* GetScriptClassName();

        static bool IsObjectMonoBehaviour(Object* obj);
    };

    // Base of script data objects; constructing one makes and binds its native object.
    struct ScriptableObject : Object
    {
        void _ctor();
        static ScriptableObject* CreateInstanceFromType(System::Type* type);
        template<typename T>
        static T* CreateInstanceFromType()
        {
            return CastChecked<T>(CreateInstanceFromType(ostrel::TypeObjectOf<T>()));
        }
    };

    // The engine's general exception; its result code is 0x80004003.
    struct LudexException : System::Exception
    {
        void _ctor();
        void _ctor(System::String* message);
        void _ctor(System::Runtime::Serialization::SerializationInfo* info,
            System::Runtime::Serialization::StreamingContext context);
    };

    struct StackTraceUtility : System::Object
    {
        static inline ostrel::Ref<System::String> projectFolder;

        // Stored with every "\\" turned into "/"; stack-trace paths below it are shown relative to it.
        static void SetProjectFolder(System::String* folder);
        // The managed stack trace of the calling thread, one "Namespace.Class:Method(Params) (at file:line)" a line.
        static System::String* ExtractStackTrace();
        // The message ("ClassName: message") of the innermost exception, and the stack trace with the
        // innermost exception's frames first, each outer one after its "Rethrow as" line (Logging.cpp).
        static void ExtractStringFromExceptionInternal(System::Object* exception,
            ostrel::Out<ostrel::Ref<System::String>> message, ostrel::Out<ostrel::Ref<System::String>> stackTrace);
    };

}
