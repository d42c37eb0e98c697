/*
 * Replaces the engine's native side, so that the managed wrappers can be tested without an engine.
 * At its start a suite records what the internal calls are bound to and registers the fakes under
 * the engine's names; at its end the old bindings come back. Every test gets a new FakeEngine,
 * reached through Engine(), which holds the native records, the log of calls and the answers that
 * the test has prepared. A typical fake checks its receiver, logs its call as one line and then
 * returns a prepared answer or searches the bound components.
 */
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

#include <cstdio>
#include <set>

using namespace LudexEngine;
using ostrel::Ref;

namespace CoreModuleTests
{
    namespace
    {
        // Set between SetUp and TearDown and null otherwise. Engine() dereferences it without a
        // check, so a fake must not be called outside a running test.
        FakeEngine* s_Engine = nullptr;

        // Null is written without quotes, so a null reference and a string that reads "null" look
        // different in the log. Characters are cut to one byte, which is enough for ASCII names.
        std::string TextOf(System::String* text)
        {
            if (text == nullptr)
                return "null";
            std::string out;
            for (int32_t i = 0; i < text->length; ++i)
                out += char(text->chars[i]);
            std::string quoted = "\"";
            quoted.append(out).append("\"");
            return quoted;
        }
        std::string NameOf(System::Object* object)
        {
            if (object == nullptr)
                return "null";
            // A type object is logged by the name of the class it describes; otherwise every type
            // argument would show the class of the type object itself.
            if (auto* type = ostrel::As<System::Type>(object))
                return type->GetClass()->name;
            return object->klass->name;
        }
        // One call's line, its arguments appended in order.
        template<typename... Parts>
        void Log(const Parts&... parts)
        {
            // The parts are joined without separators, so the callers pass the commas and
            // parentheses: "Destroy(", "GameObject", ",", "0", ")" becomes
            // "Destroy(GameObject,0)".
            std::string call;
            (call.append(parts), ...);
            Engine().calls.push_back(std::move(call));
        }

        // The receiver rule of the engine's bindings.
        FakeNative& Receiver(LudexEngine::Object* self)
        {
            // A null reference and a wrapper without a native record raise the same managed
            // exception, so the record returned below exists.
            if (self == nullptr || self->m_CachedPtr.value == nullptr)
                ostrel_aot_throw_null_reference();
            return *static_cast<FakeNative*>(self->m_CachedPtr.value);
        }

        bool IsOfType(System::Object* object, System::Type* type)
        {
            return object->klass == type->GetClass() ||
                ostrel_api_class_is_subclass_of(object->klass, type->GetClass(), true);
        }
        // The first live component of the object's game object of the type, or the set answer.
        Component* AttachedComponent(GameObject* gameObject, System::Type* type)
        {
            // A prepared answer wins over the search, without a check of its type and even when
            // there is no game object. Without one, a null or destroyed game object gives null.
            if (Engine().fastPathResult != nullptr || gameObject == nullptr || gameObject->m_CachedPtr.value == nullptr)
                return Engine().fastPathResult;
            // Components are tried in the order they were attached. Destroyed ones stay in the
            // list and are skipped here.
            for (Component* component : FakeEngine::NativeOf(gameObject).components)
                if (component->m_CachedPtr.value != nullptr && IsOfType(component, type))
                    return component;
            return nullptr;
        }

        // ---- LudexEngine.Object
        int32_t FakeGetOffsetOfInstanceID()
        {
            // Counted and not logged, so tests can check that the offset is cached while the log
            // stays free of it.
            ++Engine().offsetRequests;
            return kFakeInstanceIDOffset;
        }
        System::String* FakeGetName(LudexEngine::Object* self)
        {
            Receiver(self);
            return ostrel::NewString("fake");
        }
        LudexEngine::Object* FakeCloneSingle(LudexEngine::Object* data)
        {
            Log("Internal_CloneSingle(", NameOf(data), ")");
            // A prepared clone comes first. Without one, cloneMakesObjects decides between a new
            // bound object of the source's class, whose fields are not copied from the source, and
            // null.
            if (Engine().cloneResult == nullptr && Engine().cloneMakesObjects)
            {
                auto* clone = static_cast<LudexEngine::Object*>(ostrel_api_new_object(data->klass));
                Engine().Bind(clone);
                return clone;
            }
            return Engine().cloneResult;
        }
        LudexEngine::Object* FakeInstantiateSingle(LudexEngine::Object* data, Vector3* position, Quaternion* rotation)
        {
            char text[128];
            // The format already ends with the parenthesis that closes the logged call, so the Log
            // below adds none.
            std::snprintf(text, sizeof(text), "(%g,%g,%g),(%g,%g,%g,%g))", position->x, position->y, position->z,
                rotation->x, rotation->y, rotation->z, rotation->w);
            Log("Internal_InstantiateSingle_Injected(", NameOf(data), ",", text);
            return Engine().cloneResult;
        }
        void FakeDestroy(LudexEngine::Object* object, float delay)
        {
            char text[32];
            // Nine significant digits tell any two floats apart, while short values stay short: 0
            // is written "0" and 1.5 "1.5". The object itself stays bound, as the delayed
            // destruction is just logged.
            std::snprintf(text, sizeof(text), "%.9g", delay);
            Log("Destroy(", NameOf(object), ",", text, ")");
        }
        void FakeDestroyImmediate(LudexEngine::Object* object, uint8_t allowAssets)
        {
            Log("DestroyImmediate(", NameOf(object), ",", (allowAssets != 0 ? "true" : "false"), ")");
            // A null object is logged but has no record to destroy. For the others the wrapper
            // equals null as soon as this call returns.
            if (object != nullptr)
                FakeEngine::DestroyNative(object);
        }
        ostrel::Array<Ref<LudexEngine::Object>>* FakeFindObjectsOfType(System::Type* type)
        {
            Log("FindObjectsOfType(", NameOf(type), ")");
            return Engine().foundObjects;
        }

        // ---- LudexEngine.Component
        GameObject* FakeComponentGetGameObject(Component* self)
        {
            // Logged before the receiver is checked, so a call that raises still leaves its line,
            // unlike in the fakes that check first.
            Log("Component.get_gameObject");
            return Receiver(self).gameObject;
        }
        void FakeComponentFastPath(Component* self, System::Type* type, void* pastResult)
        {
            Receiver(self);
            Log("Component.GetComponentFastPath(", NameOf(type), ")");
            // The pointer passed in lies one reference past the slot for the result, hence the
            // step back by one. The store goes through the runtime's own function, as the slot
            // holds a managed reference.
            ostrel_api_store_reference(static_cast<System::Object**>(pastResult) - 1,
                AttachedComponent(Receiver(self).gameObject, type));
        }

        // ---- LudexEngine.GameObject
        void FakeCreateGameObject(GameObject* managed, System::String* name)
        {
            Log("Internal_CreateGameObject(", TextOf(name), ")");
            // The wrapper already exists, since its constructor makes this call, so it just needs
            // a record.
            Engine().Bind(managed);
        }
        Component* FakeAddComponent(GameObject* self, System::Type* type)
        {
            Receiver(self);
            Log("Internal_AddComponentWithType(", NameOf(type), ")");
            // A prepared component is returned as it is. A new one gets a record that points to
            // its game object but does not join the game object's component list, so a later
            // search will not find it; Attach does both.
            if (Engine().addedComponent != nullptr)
                return Engine().addedComponent;
            auto* component = static_cast<Component*>(ostrel_api_new_object(type->GetClass()));
            Engine().Bind(component).gameObject = self;
            return component;
        }
        Component* FakeGameObjectGetComponent(GameObject* self, System::Type* type)
        {
            Receiver(self);
            Log("GameObject.GetComponent(", NameOf(type), ")");
            return AttachedComponent(self, type);
        }
        Component* FakeGameObjectGetComponentInChildren(GameObject* self, System::Type* type, uint8_t includeInactive)
        {
            Receiver(self);
            Log("GameObject.GetComponentInChildren(", NameOf(type), ",", (includeInactive != 0 ? "true" : "false"),
                ")");
            // Does not search any children: the answer is the prepared one or null.
            return Engine().fastPathResult;
        }
        void FakeGameObjectFastPath(GameObject* self, System::Type* type, void* pastResult)
        {
            Receiver(self);
            Log("GameObject.GetComponentFastPath(", NameOf(type), ")");
            ostrel_api_store_reference(static_cast<System::Object**>(pastResult) - 1, AttachedComponent(self, type));
        }
        System::Array* FakeGetComponentsInternal(GameObject* self, System::Type* type, uint8_t typedArray,
            uint8_t recursive, uint8_t includeInactive, uint8_t upwards, System::Object* list)
        {
            Receiver(self);
            // The four flags are logged as digits in parameter order, so a typed search with the
            // rest off reads "1000". to_string turns the bytes into numbers, where appending them
            // directly would add raw characters.
            Log("GetComponentsInternal(", NameOf(type), ",", std::to_string(typedArray), std::to_string(recursive),
                std::to_string(includeInactive), std::to_string(upwards), ",", NameOf(list), ")");
            // The search below runs just for a typed array without a list and without a prepared
            // answer. In the other cases the prepared answer is returned, which may be null.
            if (Engine().componentsResult != nullptr || list != nullptr || typedArray == 0)
                return Engine().componentsResult;
            // Collected first, because the managed array needs its length when it is created. The
            // array gets the class that was asked for as its element class. The search covers the
            // object's own components, whatever the other flags say.
            std::vector<Component*> found;
            for (Component* component : FakeEngine::NativeOf(self).components)
                if (component->m_CachedPtr.value != nullptr && IsOfType(component, type))
                    found.push_back(component);
            auto* array = reinterpret_cast<ostrel::Array<Ref<Component>>*>(
                ostrel_api_new_array(type->GetClass(), found.size()));
            for (size_t i = 0; i < found.size(); ++i)
                (*array)[int64_t(i)] = found[i];
            return array;
        }
        void FakeGameObjectSendMessage(GameObject* self, System::String* name, System::Object* value, int32_t options)
        {
            // The logged line does not name the receiver, so its instance ID is kept separately,
            // in the order of the messages.
            Engine().messageReceivers.push_back(Receiver(self).instanceID);
            Log("GameObject.SendMessage(", TextOf(name), ",", NameOf(value), ",", std::to_string(options), ")");
            // Runs after the log entry, so calls made by the callback appear behind the message
            // that caused them. The name it receives is in quotes, as TextOf writes it.
            if (Engine().onMessage)
                Engine().onMessage(self, TextOf(name));
        }
        void FakeBroadcastMessage(Component* self, System::String* name, System::Object* value, int32_t options)
        {
            Receiver(self);
            Log("BroadcastMessage(", TextOf(name), ",", NameOf(value), ",", std::to_string(options), ")");
        }
        void FakeSetActive(GameObject* self, uint8_t value)
        {
            Receiver(self);
            Receiver(self).active = value != 0;
            Log("SetActive(", (value != 0 ? "true" : "false"), ")");
        }
        uint8_t FakeGetActiveSelf(GameObject* self)
        {
            return Receiver(self).active ? 1 : 0;
        }
        // The fake has no transforms.
        Transform* FakeGameObjectGetTransform(GameObject* self)
        {
            Receiver(self);
            return nullptr;
        }
        int32_t FakeGetHideFlags(LudexEngine::Object* self)
        {
            return Receiver(self).hideFlags;
        }
        ostrel::Array<Ref<LudexEngine::Object>>* FakeFindObjectsOfTypeAll(System::Type* type)
        {
            Log("FindObjectsOfTypeAll(", NameOf(type), ")");
            // Shares the prepared answer with FindObjectsOfType, so a test that uses both gets the
            // same array from each.
            return Engine().foundObjects;
        }
        System::String* FakeGameObjectGetTag(GameObject* self)
        {
            Receiver(self);
            Log("GameObject.get_tag");
            return ostrel::NewString("Player");
        }

        // The cast drops the signature, so the compiler cannot check a fake against the
        // declaration that calls it. Parameters have to match by hand, including the flags passed
        // as uint8_t.
        template<typename F>
        void Register(const char* name, F* function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }

        // Under the engine's names: class, two colons and member, without parameter lists.
        void RegisterFakeNatives()
        {
            Register("LudexEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", &FakeGetOffsetOfInstanceID);
            Register("LudexEngine.Object::GetName", &FakeGetName);
            Register("LudexEngine.Object::Internal_CloneSingle", &FakeCloneSingle);
            Register("LudexEngine.Object::Internal_InstantiateSingle_Injected", &FakeInstantiateSingle);
            Register("LudexEngine.Object::Destroy", &FakeDestroy);
            Register("LudexEngine.Object::DestroyImmediate", &FakeDestroyImmediate);
            Register("LudexEngine.Object::FindObjectsOfType", &FakeFindObjectsOfType);
            Register("LudexEngine.Component::get_gameObject", &FakeComponentGetGameObject);
            Register("LudexEngine.Component::GetComponentFastPath", &FakeComponentFastPath);
            Register("LudexEngine.Component::BroadcastMessage", &FakeBroadcastMessage);
            Register("LudexEngine.GameObject::Internal_CreateGameObject", &FakeCreateGameObject);
            Register("LudexEngine.GameObject::Internal_AddComponentWithType", &FakeAddComponent);
            Register("LudexEngine.GameObject::GetComponent", &FakeGameObjectGetComponent);
            Register("LudexEngine.GameObject::GetComponentInChildren", &FakeGameObjectGetComponentInChildren);
            Register("LudexEngine.GameObject::GetComponentFastPath", &FakeGameObjectFastPath);
            Register("LudexEngine.GameObject::GetComponentsInternal", &FakeGetComponentsInternal);
            Register("LudexEngine.GameObject::SendMessage", &FakeGameObjectSendMessage);
            Register("LudexEngine.GameObject::get_tag", &FakeGameObjectGetTag);
            Register("LudexEngine.GameObject::SetActive", &FakeSetActive);
            Register("LudexEngine.GameObject::get_activeSelf", &FakeGetActiveSelf);
            Register("LudexEngine.GameObject::get_transform", &FakeGameObjectGetTransform);
            Register("LudexEngine.Object::get_hideFlags", &FakeGetHideFlags);
            Register("LudexEngine.Resources::FindObjectsOfTypeAll", &FakeFindObjectsOfTypeAll);
        }
    }

    // Makes a new record and points the wrapper at it. The wrapper holds the address of an element
    // in natives, so that container must not move its elements as it grows.
    FakeNative& FakeEngine::Bind(LudexEngine::Object* wrapper)
    {
        natives.push_back(FakeNative{0, nextInstanceID, wrapper, nullptr, true, 0, {}});
        // Each record gets its own ID, two above the one before.
        nextInstanceID += 2;
        wrapper->m_CachedPtr.value = &natives.back();
        return natives.back();
    }

    // Links both ways: the component's record points to the game object, whose own record lists
    // the component. The game object must already be bound, because NativeOf reads its record.
    FakeNative& FakeEngine::Attach(LudexEngine::GameObject* gameObject, LudexEngine::Component* component)
    {
        FakeNative& native = Bind(component);
        native.gameObject = gameObject;
        NativeOf(gameObject).components.push_back(component);
        return native;
    }

    // Puts one space between calls and none at the front, so a test can compare the whole log with
    // a single string. An empty log gives an empty string.
    std::string FakeEngine::Joined() const
    {
        std::string text;
        for (const std::string& call : calls)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }

    namespace
    {
        // Looking up an unbound name raises a managed exception. It becomes null here, so that
        // Take can record "unbound" like any other state.
        const void* BoundTo(const std::string& name)
        {
            try
            {
                return ostrel_aot_resolve_icall(name.c_str());
            }
            catch (const ostrel::ManagedException&)
            {
                return nullptr;
            }
        }

        InternalCallSnapshot s_SuiteBindings;
    }

    void InternalCallSnapshot::Take()
    {
        // A second Take before Restore keeps the first record. Taking again would store the fakes
        // as if they were the bindings to go back to.
        if (!m_Bindings.empty())
            return;
        std::set<std::string> seen;
        for (const ostrel::ICallSite* site = ostrel::ICallSite::First(); site != nullptr; site = site->Next())
        {
            const std::string full = site->Name();
            // Several call sites can name the same call; the set lets each name be recorded once.
            if (!seen.insert(full).second)
                continue;
            const size_t paren = full.find('(');
            if (paren == std::string::npos)
            {
                m_Bindings.emplace_back(full, BoundTo(full));
                continue;
            }
            // "A::B(System.Int32)" has the bare name "A::B". The fakes are registered under bare
            // names, so these must be recorded too, or Restore could not undo them. The bare
            // function is looked up even if its name was seen before, because the comparison below
            // needs it.
            const std::string bare = full.substr(0, paren);
            const void* bareFunction = BoundTo(bare);
            if (seen.insert(bare).second)
                m_Bindings.emplace_back(bare, bareFunction);
            // A full name that only falls back to its bare name stays unbound.
            const void* fullFunction = BoundTo(full);
            m_Bindings.emplace_back(full, fullFunction == bareFunction ? nullptr : fullFunction);
        }
    }

    void InternalCallSnapshot::Restore()
    {
        // A name recorded as unbound is written back with a null function, which removes the fake
        // that had taken its place. Clearing the list afterwards lets the next suite's Take record
        // again.
        for (const auto& binding : m_Bindings)
            ostrel_api_add_internal_call(binding.first.c_str(), binding.second);
        m_Bindings.clear();
    }

    FakeEngine& Engine()
    {
        return *s_Engine;
    }

    void CoreModuleTest::SetUpTestSuite()
    {
        // The order is fixed: the runtime must be running before Take can resolve names, and Take
        // must come before the fakes are registered, or it would record the fakes.
        ASSERT_TRUE(ostrel_api_init("CoreModuleTests"));
        s_SuiteBindings.Take();
        RegisterFakeNatives();
    }

    void CoreModuleTest::TearDownTestSuite()
    {
        s_SuiteBindings.Restore();
    }

    void CoreModuleTest::SetUp()
    {
        s_Engine = new FakeEngine();
    }

    void CoreModuleTest::TearDown()
    {
        // The native records go with the engine. A wrapper kept beyond this point would still hold
        // the address of a deleted record, so wrappers must not be carried from one test to the
        // next.
        delete s_Engine;
        s_Engine = nullptr;
    }

    // Gives the class name and message in the form the tests compare, such as
    // "InvalidCastException: Specified cast is not valid.". The message field is read directly; if
    // it is null, the text ends after the colon and space.
    std::string CoreModuleTest::Describe(System::Object* exception)
    {
        auto* ex = static_cast<System::Exception*>(exception);
        std::string text = ex->klass->name;
        text += ": ";
        for (int32_t i = 0; ex->_message && i < ex->_message->length; ++i)
            text += char(ex->_message->chars[i]);
        return text;
    }
}

// clang-format off
OSTREL_NAMESPACE(CoreModuleTests, "CoreModuleTests.dll")

OSTREL_CLASS(CoreModuleTests::TestComponent, LudexEngine::Behaviour) {}
// Derives from ScriptableObject so that tests can reach the rules that treat data objects
// differently from components.
OSTREL_CLASS(CoreModuleTests::TestData, LudexEngine::ScriptableObject) {}
