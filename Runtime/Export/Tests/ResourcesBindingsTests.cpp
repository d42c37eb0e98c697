// The LudexEngine.Resources internal calls, called as scripts call them: loading by path and
// type, loading a folder, built-in resources and the search of every loaded object of a type.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;
using BridgeTests::BridgeShape;
using BridgeTests::BridgeSquare;

namespace
{
    // Load and LoadAll share this signature: path first, then type object. LoadAll's array comes
    // back as a plain object reference, which Elements casts to an array.
    typedef ScriptingObjectPtr (*LoadCall)(ScriptingObjectPtr, ScriptingObjectPtr);

    // PathArgument recognises this constant by its address, not its characters, so a case has to
    // name the constant itself to pass null.
    const char kNullPath[] = "\x01";  // stands for a null managed string in the case tables

    // Gives each test its own ResourceManager, installed in the manager slot the internal calls
    // read. Tests fill its container directly and then go through the bindings.
    class ResourcesBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            // The slot has to start empty because TearDown sets it to null and does not put an
            // earlier manager back.
            ASSERT_EQ(nullptr, GetResourceManager());
            m_Resources = static_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(),
                TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInContext(kResourceManager, m_Resources);
        }
        void TearDown() override
        {
            // The slot is cleared before the manager is destroyed, so the context never points at
            // a dead object. The stored objects go after the container that refers to them.
            SetManagerInContext(kResourceManager, nullptr);
            Object::DestroyObject(m_Resources);
            for (Object* object : m_Made)
                Object::DestroyObject(object);
            m_Scene.DestroyAll();
            BindingsTest::TearDown();
        }

        // Makes a native object, notes it in m_Made so that TearDown destroys it, and stores it
        // under the key.
        template<class T>
        T* Add(const char* key)
        {
            T* object = BridgeTests::NewNative<T>();
            m_Made.push_back(object);
            Store(key, object);
            return object;
        }
        // Writes the key exactly as given, past any path handling, so tests use lower case and
        // forward slashes. The container keeps several entries under one key, and storing does not
        // pass ownership: a stored game object still belongs to m_Scene.
        void Store(const char* key, Object* object) { m_Resources->m_Container.insert({key, PPtr<Object>(object)}); }

        static ScriptingObjectPtr PathArgument(const char* path)
        {
            return path == kNullPath ? nullptr : ScriptingApi::NewString(path);
        }
        // A null class name becomes a null type argument, which is how the case tables reach the
        // ArgumentNullException answers.
        static ScriptingObjectPtr Type(const char* coreClass)
        {
            return coreClass != nullptr ? TypeObject(coreClass) : nullptr;
        }
        // Copies the references out in array order. The array must not be null, as its length is
        // read straight away. Each element address points at a slot holding a reference, hence the
        // extra dereference.
        static std::vector<ScriptingObjectPtr> Elements(ScriptingObjectPtr array)
        {
            std::vector<ScriptingObjectPtr> elements;
            ScriptingArrayPtr a = static_cast<ScriptingArrayPtr>(array);
            for (intptr_t i = 0; i < ScriptingApi::ArrayLength(a); ++i)
                elements.push_back(*static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(a, i)));
            return elements;
        }

        ResourceManager* m_Resources = nullptr;
        // Objects destroyed one by one in TearDown. Game objects made through m_Scene must not be
        // added here as well, or they would be destroyed twice.
        std::vector<Object*> m_Made;
        SceneTests::SceneBuilder m_Scene;
    };

    TEST_F(ResourcesBindingsTest, LoadFindsTheFirstEntryOfTheTypeOrAGameObjectsComponent)
    {
        // Stored under the empty key, the entry that both a null and an empty path reach.
        BridgeShape* root = Add<BridgeShape>("");
        BridgeShape* shape = Add<BridgeShape>("shapes/a");
        // Same key, stored later (never activated): reached only by types the shape is not.
        GameObject& go = m_Scene.Add("holder");
        BindingsProbe* probe = static_cast<BindingsProbe*>(::AddComponent(go, TypeOf<BindingsProbe>()));
        Store("shapes/a", &go);
        Add<BridgeSquare>("shapes/a");

        auto load = ICall<LoadCall>("LudexEngine.Resources::Load");
        // The rows for shapes/a walk its entries in stored order. BridgeShape and Object stop at
        // the shape; GameObject passes it and takes the holder; Transform matches no stored object
        // itself, so the holder's component answers. A trailing separator is not trimmed here, so
        // "shapes/" finds nothing, unlike in LoadAll.
        struct Case
        {
            const char* path;
            const char* type;
            // Null means that the call returns null without raising.
            Object* expected;
        } cases[] = {
            {"shapes/a", "BridgeShape", shape},
            {"SHAPES\\A", "BridgeShape", shape},  // case and separator
            {"shapes/a", "Object", shape},
            {"shapes/a", "GameObject", &go},
            {"shapes/a", "BindingsProbe", probe},  // the inactive game object's component
            {"shapes/a", "Transform", go.QueryTransform()},
            {"shapes/a", "MonoBehaviour", nullptr},  // neither the objects nor a component
            {"shapes/", "Object", nullptr},
            {"missing", "Object", nullptr},
            {kNullPath, "Object", root},  // the empty path
            {"", "BridgeShape", root},
        };
        for (const Case& c : cases)
        {
            ScriptingObjectPtr result = nullptr;
            EXPECT_EQ(nullptr, Raised([&] { result = load(PathArgument(c.path), Type(c.type)); }));
            // Compares references, so Load has to hand out the very wrapper that Wrap gives for
            // the object.
            EXPECT_EQ(Wrap(c.expected), result) << c.path << " as " << c.type;
        }
        // Only the type argument is checked.
        EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: systemTypeInstance",
            Describe(Raised([&] { load(PathArgument("shapes/a"), nullptr); })));
        // With both arguments null the type is still the one named, since a null path is valid for
        // Load.
        EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: systemTypeInstance",
            Describe(Raised([&] { load(nullptr, nullptr); })));
    }

    TEST_F(ResourcesBindingsTest, LoadAllTakesTheFolderAtAnyDepthInEntryOrderAsAnObjectArray)
    {
        // Entries are stored out of key order on purpose. The results come in key order: "",
        // shapes, shapes/a, shapes/deep/b, shapes/deep/er/go, shapesx. So the entry stored last,
        // shapes, leads the folder's results.
        BridgeShape* root = Add<BridgeShape>("");
        BridgeShape* a = Add<BridgeShape>("shapes/a");
        GameObject& go = m_Scene.Add("holder");
        BindingsProbe* probe = static_cast<BindingsProbe*>(::AddComponent(go, TypeOf<BindingsProbe>()));
        Store("shapes/deep/er/go", &go);
        BridgeShape* deep = Add<BridgeShape>("shapes/deep/b");
        BridgeShape* sibling = Add<BridgeShape>("shapesx");  // shares the prefix, not the folder
        BridgeShape* exact = Add<BridgeShape>("shapes");

        auto loadAll = ICall<LoadCall>("LudexEngine.Resources::LoadAll");
        // Case, backslashes and trailing separators do not matter: "SHAPES/DEEP//" becomes the
        // folder shapes/deep and takes b, then er/go. The folder name also matches an entry with
        // exactly that key. A game object contributes its component when the type asks for one, so
        // shapes as BindingsProbe gives just the probe.
        struct Case
        {
            const char* path;
            const char* type;
            std::vector<Object*> expected;
        } cases[] = {
            {"shapes", "BridgeShape", {exact, a, deep}},
            {"Shapes\\", "BridgeShape", {exact, a, deep}},
            {"SHAPES/DEEP//", "Object", {deep, &go}},
            {"shapes", "BindingsProbe", {probe}},
            {"shapes/deep/er/go", "Transform", {go.QueryTransform()}},
            {"", "BridgeShape", {root, exact, a, deep, sibling}},
            {"shapes/a", "GameObject", {}},
            {"nothing", "Object", {}},
        };
        for (const Case& c : cases)
        {
            ScriptingObjectPtr array = nullptr;
            EXPECT_EQ(nullptr, Raised([&] { array = loadAll(PathArgument(c.path), Type(c.type)); }));
            // A folder without matches gives an empty array, never null, and Elements below relies
            // on that.
            ASSERT_NE(nullptr, array) << c.path;
            // The base Object class, whatever type was asked for.
            EXPECT_EQ(CoreClass("Object"), ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(array)));
            std::vector<ScriptingObjectPtr> expected;
            // Wrapped in the listed order, so the comparison checks order and count as well as
            // content.
            for (Object* object : c.expected)
                expected.push_back(Wrap(object));
            EXPECT_EQ(expected, Elements(array)) << c.path << " as " << c.type;
        }

        // The path is checked first.
        const struct
        {
            const char* path;
            const char* type;
            const char* error;
        } errors[] = {
            {kNullPath, nullptr, "ArgumentNullException: Value cannot be null.\nParameter name: path"},
            {kNullPath, "Object", "ArgumentNullException: Value cannot be null.\nParameter name: path"},
            {"shapes", nullptr, "ArgumentNullException: Value cannot be null.\nParameter name: systemTypeInstance"},
        };
        // The first row leaves out both arguments and expects the path to be named; Load names the
        // type in that case.
        for (const auto& e : errors)
            EXPECT_EQ(e.error, Describe(Raised([&] { loadAll(PathArgument(e.path), Type(e.type)); })));
    }

    TEST_F(ResourcesBindingsTest, BuiltinResourcesAreFoundByExactClassAndName)
    {
        // The test runs on a persistent manager of its own. The current one is taken out of the
        // global first, so that neither the initialisation nor the cleanup at the end touches it.
        PersistentManager* previous = GetPersistentManagerPtr();
        SetPersistentManager(nullptr);
        InitPersistentManager();
        // Remembers whether the test made the built-in manager, because only then may it destroy
        // it at the end.
        const bool created = GetBuiltinResourceManager() == nullptr;  // the start-up registration makes it
        if (created)
            CreateBuiltinResourceManager();
        BuiltinResourceManager& builtins = *GetBuiltinResourceManager();
        builtins.RegisterPlayerResources();
        builtins.AddResource(30001, "Shape.asset", TypeOf<BridgeShape>());
        // The added entry is sorted in before the first lookup by class and name.
        builtins.SortResources();
        // Producing the object under the ID that the lookup gives puts it in memory as that
        // resource, so GetBuiltinResource can answer with it and its wrapper can be compared.
        const int32_t id = builtins.FindResourceInstanceID(TypeOf<BridgeShape>(), "Shape.asset");
        Object* shape = Object::Produce(TypeOf<BridgeShape>(), TypeOf<BridgeShape>(), id, kMemBaseObject,
            kCreateObjectDefault);

        auto get = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(
            "LudexEngine.Resources::GetBuiltinResource");
        struct Case
        {
            ScriptingObjectPtr type;
            const char* path;
            ScriptingObjectPtr expected;
            // Describe answers "(none)" when nothing was raised, so one comparison covers both
            // outcomes.
            const char* error;
        } cases[] = {
            {Type("BridgeShape"), "Shape.asset", Wrap(shape), "(none)"},
            {Type("BridgeShape"), "shape.asset", nullptr, "(none)"},  // names are exact
            {Type("Object"), "Shape.asset", nullptr, "(none)"},       // a base class is another class
            {Type("Transform"), "Shape.asset", nullptr, "(none)"},
            {ScriptingApi::ClassToTypeObject(TestClass("Calculator")), "Shape.asset", nullptr, "(none)"},
            {nullptr, "Shape.asset", nullptr, "ArgumentNullException: Value cannot be null.\nParameter name: type"},
            {nullptr, kNullPath, nullptr, "ArgumentNullException: Value cannot be null.\nParameter name: type"},
            {Type("BridgeShape"), "", nullptr, "ArgumentException: Invalid path"},
            {Type("BridgeShape"), kNullPath, nullptr, "ArgumentException: Invalid path"},
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            ScriptingObjectPtr result = nullptr;
            // The type is checked before the path, so a call lacking both names the type. An empty
            // and a null path raise the same error.
            EXPECT_EQ(c.error, Describe(Raised([&] { result = get(c.type, PathArgument(c.path)); }))) << c.path;
            EXPECT_EQ(c.expected, result) << c.path;
        }

        // The shape was never added to m_Made, so the fixture will not destroy it. Loaded built-in
        // resources are let go here, while the test's persistent manager is still installed.
        builtins.DestroyLoadedResources();
        if (created)
            DestroyBuiltinResourceManager();
        CleanupPersistentManager();
        SetPersistentManager(previous);
    }

    TEST_F(ResourcesBindingsTest, FindObjectsOfTypeAllIncludesHiddenAssetAndInactiveObjects)
    {
        BridgeShape* asset = BridgeTests::NewNative<BridgeShape>();
        m_Made.push_back(asset);
        Object::SetIsPersistent(asset, true);
        BridgeShape* hidden = BridgeTests::NewNative<BridgeShape>();
        m_Made.push_back(hidden);
        hidden->SetHideFlags(4);
        GameObject& go = m_Scene.Add("inactive");
        BindingsProbe* probe = static_cast<BindingsProbe*>(::AddComponent(go, TypeOf<BindingsProbe>()));

        auto find = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("LudexEngine.Resources::FindObjectsOfTypeAll");
        ScriptingObjectPtr shapes = find(Type("BridgeShape"));
        ASSERT_NE(nullptr, shapes);
        // Here the array's element class is the requested type, while LoadAll always makes an
        // array of Object.
        EXPECT_EQ(CoreClass("BridgeShape"), ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(shapes)));
        const std::vector<ScriptingObjectPtr> found = Elements(shapes);
        // Checked by membership, as other shapes may be loaded too. The probe check below compares
        // the whole array and so needs this test's probe to be the only one loaded.
        for (Object* object : {static_cast<Object*>(asset), static_cast<Object*>(hidden)})
            EXPECT_NE(found.end(), std::find(found.begin(), found.end(), Wrap(object)));
        EXPECT_EQ(std::vector<ScriptingObjectPtr>{Wrap(probe)}, Elements(find(Type("BindingsProbe"))));
        // Ascending instance IDs.
        std::vector<int32_t> ids;
        for (ScriptingObjectPtr wrapper : found)
            ids.push_back(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

        // Both refusals return null and log an error instead of raising. One capture collects
        // both, which works because the two messages differ.
        LogCapture log;
        EXPECT_EQ(nullptr, find(nullptr));
        EXPECT_TRUE(log.Contains("FindAllObjectsOfType: Invalid Type"));
        EXPECT_EQ(nullptr, find(ScriptingApi::ClassToTypeObject(TestClass("Calculator"))));
        EXPECT_TRUE(log.Contains(
            "FindAllObjectsOfType: The type has to be derived from LudexEngine.Object. Type is Calculator."));
    }
}
