// Transforms, script behaviours, custom waits, scenes, preferences and playables as scripts use
// them, over fake natives that record what reached the engine.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Playables.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

// The registration functions of the built internal calls, from the one table.
#define LUDEX_PSEUDO_TYPE(name, id)
// These row kinds expand to nothing, so including the table leaves just its internal call rows.
// They stay defined for the second inclusion further down, where only LUDEX_ICALL takes a new
// meaning.
#define LUDEX_NATIVE_CLASS(module, name, id)
#define LUDEX_LINKED_MODULE(name)
#define LUDEX_ICALL_CLASS(module, className, count)
// First pass over the table: a row becomes the declaration of its registration function. It has to
// happen at global scope, because the same declaration inside SceneGraphApiTests would name a
// different function and fail to link.
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) void Register_##ClassToken##_##member();
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_ICALL

using namespace CoreModuleTests;
using namespace LudexEngine;

namespace SceneGraphApiTests
{
    // One internal call row: the managed class it belongs to and the function that binds it.
    // Despite the name, rows for classes other than Quaternion can be held too; SetUpTestSuite
    // picks by className.
    struct QuaternionCallRow
    {
        const char* className;
        void (*registration)();
    };
// Second pass: the same rows become array initialisers that take the addresses of the functions
// declared above.
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) \
    {className, &Register_##ClassToken##_##member},
    const QuaternionCallRow kSceneGraphCallRows[] = {
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
    };
#undef LUDEX_ICALL
#undef LUDEX_PSEUDO_TYPE
#undef LUDEX_NATIVE_CLASS
#undef LUDEX_LINKED_MODULE
#undef LUDEX_ICALL_CLASS

    // The engine side of one transform and of the scene list, preferences and playables.
    struct SceneGraphFake
    {
        // World and local values are separate fields and neither setter updates the other, so a
        // test can tell which native a method went through.
        Vector3 position{0, 0, 0};
        Vector3 localPosition{0, 0, 0};
        Quaternion rotation{0, 0, 0, 1};
        Quaternion localRotation{0, 0, 0, 1};
        std::vector<Transform*> children;
        Transform* parent = nullptr;
        // What reached the engine, in order. Only some natives append here, and the plain getters
        // do not, so tests can compare the whole list.
        std::vector<std::string> calls;
        // NaN equals nothing, itself included, so an expectation on this value cannot pass unless
        // the native was called.
        float rotatedAroundRadians = std::numeric_limits<float>::quiet_NaN();

        // The default anchors span 0 to 1 on both axes and the pivot is the centre. The offset and
        // size checks below compute with these values.
        Vector2 anchoredPosition{0, 0}, sizeDelta{0, 0}, pivot{0.5f, 0.5f}, anchorMin{0, 0}, anchorMax{1, 1};
        Rect rect{0, 0, 0, 0};

        // Handles below 100 count as loaded and 0 as no scene. Loads append handles above 100, so
        // a requested scene is told apart from this first one.
        std::vector<int32_t> sceneList{1};  // handles
        std::vector<int32_t> acceptedBuildIndexes{0, 1};
        // When set, a load is still recorded but answers null and leaves sceneList as it was.
        bool refuseLoads = false;
        float realtime = 0.0f;

        std::map<std::string, int32_t> prefsInt;
        bool storeRefuses = false;
    };
    // The natives are plain functions with no context argument, so they find their state here. It
    // is set between SetUp and TearDown and null otherwise, when calling a fake would dereference
    // null.
    SceneGraphFake* s_Fake = nullptr;

    // Narrows each character to one byte, which is exact for the ASCII names and keys used in
    // these tests. Null gives an empty string.
    std::string Utf8Of(System::String* text)
    {
        std::string out;
        for (int32_t i = 0; text != nullptr && i < text->length; ++i)
            out += char(text->chars[i]);
        return out;
    }

    // Records what the logger was handed.
    struct SceneGraphLogRecorder : System::Object
    {
        // Static, so a test can read it without holding the recorder it handed to the logger. It
        // outlives a test, which is why SetUp clears it.
        static inline std::vector<int32_t> types;
        void LogFormat(LogType type, LudexEngine::Object*, System::String*, ObjectArray*)
        {
            types.push_back(int32_t(type));
        }
        // Exceptions are dropped, so the size of types counts formatted messages alone.
        void LogException(System::Exception*, LudexEngine::Object*) {}
    };

    // Transform natives
    void FakeGetPosition(Transform*, Vector3* out)
    {
        *out = s_Fake->position;
    }
    // The _Injected natives take and return structs by address, so the value is copied through the
    // pointer. Of the position and rotation setters, this is the one that also leaves an entry in
    // calls.
    void FakeSetPosition(Transform*, Vector3* in)
    {
        s_Fake->position = *in;
        s_Fake->calls.push_back("set_position");
    }
    void FakeGetLocalPosition(Transform*, Vector3* out)
    {
        *out = s_Fake->localPosition;
    }
    void FakeSetLocalPosition(Transform*, Vector3* in)
    {
        s_Fake->localPosition = *in;
    }
    void FakeGetRotation(Transform*, Quaternion* out)
    {
        *out = s_Fake->rotation;
    }
    void FakeSetRotation(Transform*, Quaternion* in)
    {
        s_Fake->rotation = *in;
    }
    void FakeGetLocalRotation(Transform*, Quaternion* out)
    {
        *out = s_Fake->localRotation;
    }
    void FakeSetLocalRotation(Transform*, Quaternion* in)
    {
        s_Fake->localRotation = *in;
    }
    // The transform's own axes are its rotation; a fake scale of 2 tells local from world moves.
    void FakeTransformDirection(Transform*, Vector3* in, Vector3* out)
    {
        *out = s_Fake->rotation * (*in * 2.0f);
    }
    // Keeps the angle and leaves the rotation alone: the test checks the unit that arrives, not
    // the turn itself.
    void FakeRotateAroundInternal(Transform*, Vector3*, float radians)
    {
        s_Fake->rotatedAroundRadians = radians;
    }
    int32_t FakeChildCount(Transform*)
    {
        return int32_t(s_Fake->children.size());
    }
    // at() throws std::out_of_range for a bad index, so an enumerator that runs past the count
    // fails the test instead of reading stray memory.
    Transform* FakeGetChild(Transform*, int32_t index)
    {
        return s_Fake->children.at(size_t(index));
    }
    Transform* FakeGetParent(Transform*)
    {
        return s_Fake->parent;
    }
    // The child argument is ignored, as there is one transform state for the whole fake. After
    // this call GetParent answers the same parent whichever transform asks.
    void FakeSetParent(Transform*, Transform* parent, uint8_t worldStays)
    {
        s_Fake->parent = parent;
        s_Fake->calls.push_back(worldStays ? "SetParent(keep world)" : "SetParent(keep local)");
    }
    // Finds nothing and just leaves a trace, which lets a test show that a null name was refused
    // before reaching the engine.
    Transform* FakeFindRelative(Transform*, System::String*, uint8_t)
    {
        s_Fake->calls.push_back("FindRelativeTransformWithPath");
        return nullptr;
    }
    void FakeGetRect(RectTransform*, Rect* out)
    {
        *out = s_Fake->rect;
    }
// Makes the getter and setter pair for one RectTransform field. The field name becomes part of the
// function names, and the registration macro in SetUpTestSuite builds the same names again, so the
// two lists must agree.
#define SCENE_GRAPH_FAKE_VEC2(field) \
    void FakeGet_##field(RectTransform*, Vector2* out) \
    { \
        *out = s_Fake->field; \
    } \
    void FakeSet_##field(RectTransform*, Vector2* in) \
    { \
        s_Fake->field = *in; \
    }
    SCENE_GRAPH_FAKE_VEC2(anchoredPosition)
    SCENE_GRAPH_FAKE_VEC2(sizeDelta)
    SCENE_GRAPH_FAKE_VEC2(pivot)
    SCENE_GRAPH_FAKE_VEC2(anchorMin)
    SCENE_GRAPH_FAKE_VEC2(anchorMax)
#undef SCENE_GRAPH_FAKE_VEC2

    // MonoBehaviour natives
    void FakeInvokeDelayed(MonoBehaviour*, System::String* name, float time, float rate)
    {
        s_Fake->calls.push_back(
            "InvokeDelayed(" + Utf8Of(name) + "," + std::to_string(time) + "," + std::to_string(rate) + ")");
    }
    // Does a real type check instead of giving a fixed answer, so a component that was merely cast
    // to MonoBehaviour is found out.
    bool FakeIsObjectMonoBehaviour(LudexEngine::Object* object)
    {
        s_Fake->calls.push_back("IsObjectMonoBehaviour");
        return ostrel::As<MonoBehaviour>(object) != nullptr;
    }
    // There is no coroutine to hand back; the tests check that the call arrived and in what order.
    Coroutine* FakeStartCoroutineManaged(MonoBehaviour*, System::String*, System::Object*)
    {
        s_Fake->calls.push_back("StartCoroutineManaged");
        return nullptr;
    }
    void FakeStopCoroutineManaged(MonoBehaviour*, Coroutine*)
    {
        s_Fake->calls.push_back("StopCoroutineManaged");
    }
    ScriptableObject* FakeCreateFromType(System::Type*, uint8_t fromManaged)
    {
        s_Fake->calls.push_back(fromManaged
                ? "CreateScriptableObjectInstanceFromType(true)"
                : "CreateScriptableObjectInstanceFromType(false)");
        return nullptr;
    }
    float FakeRealtime()
    {
        return s_Fake->realtime;
    }

    // Scene natives: the engine appends an accepted request's scene to the list.
    int32_t FakeSceneCount()
    {
        return int32_t(s_Fake->sceneList.size());
    }
    void FakeGetSceneAt(int32_t index, SceneManagement::Scene* out)
    {
        // The negative test comes first because the cast to size_t would turn -1 into a huge
        // index. A bad index raises a managed exception, not a C++ one from the vector.
        if (index < 0 || size_t(index) >= s_Fake->sceneList.size())
            ostrel::ThrowNew("System", "ArgumentException", "Invalid scene index");
        out->handle = s_Fake->sceneList[size_t(index)];
    }
    AsyncOperation* FakeLoadSceneAsync(System::String* name, int32_t buildIndex,
        SceneManagement::LoadSceneParameters* parameters, uint8_t synchronous)
    {
        // Recorded before the refusal below, so refused requests show up too. A load by name reads
        // "Load(Level,-1,mode 0,sync)", one by index "Load(null,1,mode 1,sync)".
        s_Fake->calls.push_back("Load(" + (name != nullptr ? Utf8Of(name) : std::string("null")) + "," +
            std::to_string(buildIndex) + ",mode " + std::to_string(parameters->loadSceneMode) +
            (synchronous ? ",sync)" : ",async)"));
        if (s_Fake->refuseLoads)
            return nullptr;
        // The size is read before the push, so with one scene in the list the first load gets 100
        // + 1 = 101, the next 102, and so on.
        s_Fake->sceneList.push_back(100 + int32_t(s_Fake->sceneList.size()));
        // Any object stands for the operation here: a real one is finalisable, and its finaliser
        // thread belongs in the threaded tests.
        return reinterpret_cast<AsyncOperation*>(ostrel::New<SceneGraphLogRecorder>());
    }
    void FakeGetActiveScene(SceneManagement::Scene* out)
    {
        // The latest request stands as active. back() needs a non-empty list, which holds because
        // the list starts with one handle and no native removes any.
        out->handle = s_Fake->sceneList.back();
    }
    int32_t FakeSceneBuildIndex(int32_t handle)
    {
        // Derived from the handle so a test can tell which scene was asked: 104 gives 1040. The
        // null scene gives -1.
        return handle == 0 ? -1 : handle * 10;
    }
    bool FakeSceneIsLoaded(int32_t handle)
    {
        // Appended scenes start at 101, so they read as not loaded yet, even after a synchronous
        // request.
        return handle < 100;
    }
    bool FakeSceneIsValid(int32_t handle)
    {
        return handle != 0;
    }
    int32_t FakeSceneRootCount(int32_t handle)
    {
        // Must match the number of entries FakeSceneRoots adds, since the list is sized from this
        // count.
        return handle == 0 ? 0 : 5;
    }
    void FakeSceneRoots(int32_t, System::Object* list)
    {
        // The native signature passes a bare object; the cast holds as long as callers hand over a
        // list of GameObject pointers. The entries are null because the tests look at counts and
        // capacity alone.
        auto* roots = static_cast<System::Collections::Generic::List<GameObject*>*>(list);
        for (int i = 0; i < 5; ++i)
            roots->Add(nullptr);
    }
    bool FakeIsPlaying()
    {
        return true;
    }

    // Preference natives: a store that can refuse.
    bool FakeTrySetInt(System::String* key, int32_t value)
    {
        // Recorded before the refusal, so a test can prove the store was asked. A refused write
        // leaves the earlier value in the map.
        s_Fake->calls.push_back("TrySetInt");
        if (s_Fake->storeRefuses)
            return false;
        s_Fake->prefsInt[Utf8Of(key)] = value;
        return true;
    }
    int32_t FakeGetInt(System::String* key, int32_t defaultValue)
    {
        auto found = s_Fake->prefsInt.find(Utf8Of(key));
        return found == s_Fake->prefsInt.end() ? defaultValue : found->second;
    }
    System::String* FakeGetString(System::String*, System::String* defaultValue)
    {
        // Holds no strings and echoes the default, which exposes the default that PlayerPrefs
        // passes when the script gives none.
        return defaultValue;
    }

    // Adds nothing to MonoBehaviour; it gives the tests a concrete script class that passes the
    // fake's type check.
    struct SceneGraphBehaviour : MonoBehaviour
    {
    };

    // A condition that holds twice and then fails: asked goes 1, 2, 3 and only 3 < 3 is false.
    struct CountingWaiter : System::Object
    {
        int32_t asked;
        bool Answer() { return ++asked < 3; }
    };

    // Answers a fixed handle, address 0x40 and version 7, that the test can recognise. The address
    // is compared and must not be dereferenced.
    struct TimedAsset : Playables::PlayableAsset
    {
        Playables::Playable CreatePlayableImpl(Playables::PlayableGraph, GameObject*)
        {
            return Playables::Playable{Playables::PlayableHandle{System::IntPtr{reinterpret_cast<void*>(0x40)}, 7}};
        }
    };
    // Overrides nothing, so asking it for a duration shows the answer of the base class.
    struct PlainAsset : Playables::PlayableAsset
    {
    };

    // Binds a fake under its full managed name, written "Namespace.Class::member". The cast drops
    // the function type, so a fake whose parameters differ from what the caller passes compiles
    // all the same and goes wrong at the call. Keep both signatures in step.
    template<typename F>
    void RegisterSceneGraphFake(const char* name, F* function)
    {
        ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
    }

    class SceneGraphApiTest : public CoreModuleTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // The base suite goes first, so the bindings below are laid over whatever it set up.
            CoreModuleTest::SetUpTestSuite();
            // Quaternion keeps its built natives while the transform and scene calls are faked, so
            // the rotation checks run on real maths. Rows of other classes are skipped.
            for (const QuaternionCallRow& row : kSceneGraphCallRows)
                if (std::string(row.className) == "LudexEngine.Quaternion")
                    row.registration();
            // Bound again for each run of the suite: the base suite puts the bindings back when it ends.
            RegisterSceneGraphFake("LudexEngine.Transform::get_position_Injected", &FakeGetPosition);
            RegisterSceneGraphFake("LudexEngine.Transform::set_position_Injected", &FakeSetPosition);
            RegisterSceneGraphFake("LudexEngine.Transform::get_localPosition_Injected", &FakeGetLocalPosition);
            RegisterSceneGraphFake("LudexEngine.Transform::set_localPosition_Injected", &FakeSetLocalPosition);
            RegisterSceneGraphFake("LudexEngine.Transform::get_rotation_Injected", &FakeGetRotation);
            RegisterSceneGraphFake("LudexEngine.Transform::set_rotation_Injected", &FakeSetRotation);
            RegisterSceneGraphFake("LudexEngine.Transform::get_localRotation_Injected", &FakeGetLocalRotation);
            RegisterSceneGraphFake("LudexEngine.Transform::set_localRotation_Injected", &FakeSetLocalRotation);
            RegisterSceneGraphFake("LudexEngine.Transform::TransformDirection_Injected", &FakeTransformDirection);
            RegisterSceneGraphFake("LudexEngine.Transform::RotateAroundInternal_Injected", &FakeRotateAroundInternal);
            RegisterSceneGraphFake("LudexEngine.Transform::get_childCount", &FakeChildCount);
            RegisterSceneGraphFake("LudexEngine.Transform::GetChild", &FakeGetChild);
            RegisterSceneGraphFake("LudexEngine.Transform::GetParent", &FakeGetParent);
            RegisterSceneGraphFake("LudexEngine.Transform::SetParent", &FakeSetParent);
            RegisterSceneGraphFake("LudexEngine.Transform::FindRelativeTransformWithPath", &FakeFindRelative);
            RegisterSceneGraphFake("LudexEngine.RectTransform::get_rect_Injected", &FakeGetRect);
// Stringises the field, so pivot registers "LudexEngine.RectTransform::get_pivot_Injected" and its
// setter. A misspelt field fails to compile, because the FakeGet_ function would not exist.
#define SCENE_GRAPH_REGISTER_VEC2(field) \
    RegisterSceneGraphFake("LudexEngine.RectTransform::get_" #field "_Injected", &FakeGet_##field); \
    RegisterSceneGraphFake("LudexEngine.RectTransform::set_" #field "_Injected", &FakeSet_##field);
            SCENE_GRAPH_REGISTER_VEC2(anchoredPosition)
            SCENE_GRAPH_REGISTER_VEC2(sizeDelta)
            SCENE_GRAPH_REGISTER_VEC2(pivot)
            SCENE_GRAPH_REGISTER_VEC2(anchorMin)
            SCENE_GRAPH_REGISTER_VEC2(anchorMax)
#undef SCENE_GRAPH_REGISTER_VEC2
            RegisterSceneGraphFake("LudexEngine.MonoBehaviour::InvokeDelayed", &FakeInvokeDelayed);
            RegisterSceneGraphFake("LudexEngine.MonoBehaviour::IsObjectMonoBehaviour", &FakeIsObjectMonoBehaviour);
            RegisterSceneGraphFake("LudexEngine.MonoBehaviour::StartCoroutineManaged", &FakeStartCoroutineManaged);
            RegisterSceneGraphFake("LudexEngine.MonoBehaviour::StopCoroutineManaged", &FakeStopCoroutineManaged);
            RegisterSceneGraphFake("LudexEngine.ScriptableObject::CreateScriptableObjectInstanceFromType",
                &FakeCreateFromType);
            RegisterSceneGraphFake("LudexEngine.Time::get_realtimeSinceStartup", &FakeRealtime);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.SceneManager::get_sceneCount", &FakeSceneCount);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.SceneManager::GetSceneAt_Injected", &FakeGetSceneAt);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected",
                &FakeLoadSceneAsync);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.SceneManager::GetActiveScene_Injected",
                &FakeGetActiveScene);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.Scene::GetBuildIndexInternal", &FakeSceneBuildIndex);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.Scene::GetIsLoadedInternal", &FakeSceneIsLoaded);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.Scene::IsValidInternal", &FakeSceneIsValid);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.Scene::GetRootCountInternal", &FakeSceneRootCount);
            RegisterSceneGraphFake("LudexEngine.SceneManagement.Scene::GetRootGameObjectsInternal", &FakeSceneRoots);
            RegisterSceneGraphFake("LudexEngine.Application::get_isPlaying", &FakeIsPlaying);
            RegisterSceneGraphFake("LudexEngine.PlayerPrefs::TrySetInt", &FakeTrySetInt);
            RegisterSceneGraphFake("LudexEngine.PlayerPrefs::GetInt", &FakeGetInt);
            RegisterSceneGraphFake("LudexEngine.PlayerPrefs::GetString", &FakeGetString);
        }
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            // A new fake for each test, so scenes, preferences and recorded calls do not leak from
            // one into the next.
            s_Fake = new SceneGraphFake();
            SceneGraphLogRecorder::types.clear();
        }
        void TearDown() override
        {
            // From here on the fakes have no state, so nothing in the base TearDown may reach one
            // of them.
            delete s_Fake;
            s_Fake = nullptr;
            CoreModuleTest::TearDown();
        }
        // Rotated vectors carry float rounding, so positions are compared by distance. A NaN
        // component makes the comparison false and so fails the check.
        static bool Near(Vector3 a, Vector3 b)
        {
            return Vector3::Distance(a, b) < 1e-5f;
        }
    };
}

OSTREL_NAMESPACE(SceneGraphApiTests, "CoreModuleTests.dll")

OSTREL_CLASS(SceneGraphApiTests::SceneGraphLogRecorder, System::Object)
{
    // The struct does not derive from ILogHandler in C++; the interface exists through this
    // registration. That is why the test hands the recorder over with a reinterpret_cast.
    OSTREL_IMPLEMENTS(LudexEngine::ILogHandler)
    OSTREL_METHODS(LogFormat, LogException)
}
OSTREL_CLASS(SceneGraphApiTests::SceneGraphBehaviour, LudexEngine::MonoBehaviour)
{}
OSTREL_CLASS(SceneGraphApiTests::CountingWaiter, System::Object)
{
    OSTREL_FIELD(asked)
    OSTREL_METHOD(Answer)
}
OSTREL_CLASS(SceneGraphApiTests::TimedAsset, LudexEngine::Playables::PlayableAsset)
{
    // Names the managed method, without the Impl suffix that the C++ function carries.
    OSTREL_OVERRIDE(CreatePlayable)
}
OSTREL_CLASS(SceneGraphApiTests::PlainAsset, LudexEngine::Playables::PlayableAsset)
{}

using namespace SceneGraphApiTests;

TEST_F(SceneGraphApiTest, RelativeMovesAndRotationsFollowTheSpaceAsked)
{
    Transform* t = NewBound<Transform>();
    s_Fake->rotation = Quaternion::AngleAxis(90.0f, Vector3{0, 0, 1});

    t->MoveBy(Vector3{1, 0, 0});  // own axes: x turned onto y, through the engine's direction transform
    // The fake doubles and then turns the vector: (1,0,0) becomes (2,0,0), and 90 degrees about z
    // makes that (0,2,0). A result of length 1 would mean the engine's transform was bypassed.
    EXPECT_TRUE(Near(Vector3{0, 2, 0}, s_Fake->position));
    t->MoveBy(Vector3{1, 0, 0}, Space::World);
    // World space adds the vector as given, neither doubled nor turned: (0,2,0) + (1,0,0).
    EXPECT_TRUE(Near(Vector3{1, 2, 0}, s_Fake->position));

    // The default space turns localRotation and World turns rotation. The latter already stands at
    // 90 degrees from the top of the test, so another 90 makes 180.
    s_Fake->localRotation = Quaternion::get_identity();
    t->RotateBy(Vector3{0, 0, 90});
    EXPECT_TRUE(s_Fake->localRotation == Quaternion::AngleAxis(90.0f, Vector3{0, 0, 1}));
    t->RotateBy(Vector3{0, 0, 90}, Space::World);
    EXPECT_TRUE(s_Fake->rotation == Quaternion::AngleAxis(180.0f, Vector3{0, 0, 1}));

    // Around a point: the position swings about it, the rotation turns in place by radians.
    s_Fake->position = Vector3{2, 0, 0};
    t->RotateAround(Vector3{1, 0, 0}, Vector3{0, 0, 1}, 90.0f);
    // The offset from the point is (2,0,0) - (1,0,0) = (1,0,0). Turned by 90 degrees it is
    // (0,1,0), and adding the point back gives (1,1,0).
    EXPECT_TRUE(Near(Vector3{1, 1, 0}, s_Fake->position));
    EXPECT_FLOAT_EQ(1.5707963f, s_Fake->rotatedAroundRadians);
    // A zero angle still goes to the engine: the recorded radians change from the earlier 1.57 to
    // 0, while the position stays put.
    t->RotateAround(Vector3{5, 5, 5}, Vector3{0, 0, 1}, 0.0f);
    EXPECT_TRUE(Near(Vector3{1, 1, 0}, s_Fake->position));
    EXPECT_EQ(0.0f, s_Fake->rotatedAroundRadians);
}

TEST_F(SceneGraphApiTest, ChildEnumeratorSeesChangesAndRestarts)
{
    Transform* t = NewBound<Transform>();
    System::Collections::IEnumerator* none = t->GetEnumerator();
    // With no children the very first step already answers false.
    EXPECT_FALSE(none->MoveNext());

    Transform* a = NewBound<Transform>();
    Transform* b = NewBound<Transform>();
    Transform* c = NewBound<Transform>();
    s_Fake->children = {a, b};
    System::Collections::IEnumerator* e = t->GetEnumerator();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(a, e->get_Current());
    s_Fake->children.push_back(c);  // added while enumerating: seen at once
    ASSERT_TRUE(e->MoveNext());
    // The two steps after a reach b and then c, so the child count is read afresh at each step and
    // not fixed when the enumerator was made.
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(c, e->get_Current());
    EXPECT_FALSE(e->MoveNext());
    // Reset goes back to before the first child, so MoveNext has to run before Current is read
    // again.
    e->Reset();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(a, e->get_Current());

    // A transform is enumerable over its children through the interface too.
    auto* enumerable = ostrel::As<System::Collections::IEnumerable>(t);
    ASSERT_NE(enumerable, nullptr);
    System::Collections::IEnumerator* viaInterface = enumerable->GetEnumerator();
    ASSERT_TRUE(viaInterface->MoveNext());
    EXPECT_EQ(a, viaInterface->get_Current());
}

TEST_F(SceneGraphApiTest, FindParentAndRectangleMembers)
{
    Transform* t = NewBound<Transform>();
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: n", Raised([&] { t->Find(nullptr); }));
    // The null name was refused in managed code: no FindRelativeTransformWithPath entry was left.
    EXPECT_TRUE(s_Fake->calls.empty());

    ILogger* logger = Debug::get_logger();
    // The logger outlives this test, so its handler is kept and put back below. The checks in
    // between use EXPECT because a failing ASSERT would return early and leave the recorder
    // installed.
    ILogHandler* previous = logger->get_logHandler();
    logger->set_logHandler(reinterpret_cast<ILogHandler*>(ostrel::New<SceneGraphLogRecorder>()));
    RectTransform* r = NewBound<RectTransform>();
    Transform* parent = NewBound<Transform>();
    r->set_parent(parent);  // warns, and still keeps the world position
    t->set_parent(parent);  // no warning on a plain transform
    // One warning for two calls, so it came from the RectTransform and the plain transform stayed
    // silent.
    EXPECT_EQ((std::vector<int32_t>{int32_t(LogType::Warning)}), SceneGraphLogRecorder::types);
    EXPECT_EQ((std::vector<std::string>{"SetParent(keep world)", "SetParent(keep world)"}), s_Fake->calls);

    // Corners: a short array logs and stays untouched; a long one gets only its first four.
    s_Fake->rect = Rect{1, 2, 10, 20};
    auto* three = ostrel::Array<Vector3>::New(3);
    r->FillLocalCorners(three);
    EXPECT_TRUE(Near(Vector3{0, 0, 0}, (*three)[0]));
    // The second entry after the parent warning: an array of three is too short for four corners,
    // so a message is logged and nothing is written.
    EXPECT_EQ(2u, SceneGraphLogRecorder::types.size());
    auto* five = ostrel::Array<Vector3>::New(5);
    (*five)[4] = Vector3{9, 9, 9};
    r->FillLocalCorners(five);
    // The rectangle starts at (1,2) and is 10 by 20, so its far edges are 1 + 10 = 11 and 2 + 20 =
    // 22. The corners run lower left, upper left, upper right, lower right, and the fifth entry
    // keeps its marker.
    EXPECT_TRUE(Near(Vector3{1, 2, 0}, (*five)[0]) && Near(Vector3{1, 22, 0}, (*five)[1]) &&
        Near(Vector3{11, 22, 0}, (*five)[2]) && Near(Vector3{11, 2, 0}, (*five)[3]) &&
        Near(Vector3{9, 9, 9}, (*five)[4]));
    logger->set_logHandler(previous);

    // The parent is no rectangle transform: its size counts as zero.
    r->SetSizeAlongAxis(1, 30.0f);
    // Axis 1 is y. With a parent size of zero the anchors contribute nothing, and the 30 asked for
    // lands unchanged in sizeDelta.
    EXPECT_EQ(30.0f, s_Fake->sizeDelta.y);
    // Axes are 0 and 1. Cutting to 24 characters compares the exception type and ignores the
    // message; the other substr lengths here work the same way.
    EXPECT_EQ("IndexOutOfRangeException", Raised([&] { r->SetSizeAlongAxis(2, 1.0f); }).substr(0, 24));

    s_Fake->localPosition = Vector3{4, 5, 6};
    r->set_anchoredPosition3D(Vector3{1, 2, 3});
    // The 3D position is split: z goes to the local position, x and y to anchoredPosition. Local x
    // and y therefore stay 4 and 5, and the getter joins the parts again.
    EXPECT_TRUE(Near(Vector3{4, 5, 3}, s_Fake->localPosition));
    EXPECT_TRUE(Near(Vector3{1, 2, 3}, r->get_anchoredPosition3D()));

    s_Fake->anchoredPosition = Vector2{0, 0};
    s_Fake->sizeDelta = Vector2{10, 10};
    s_Fake->pivot = Vector2{0.5f, 0.5f};
    // The offset was 0 - 10 * 0.5 = -5 on both axes. Moving it to -7 on x widens the size by 2 to
    // 12, and the centre pivot shifts by half of that, to -1.
    r->set_lowerLeftOffset(Vector2{-7, -5});  // left edge 2 further out, bottom unchanged
    EXPECT_TRUE(s_Fake->sizeDelta == (Vector2{12, 10}) && s_Fake->anchoredPosition == (Vector2{-1, 0}));
    // The right edge stood at -1 + 12 * 0.5 = 5. Moving it to 7 widens the size to 14 and brings
    // the pivot back to 0, with the left edge still at -7.
    r->set_upperRightOffset(Vector2{7, 5});
    EXPECT_TRUE(s_Fake->sizeDelta == (Vector2{14, 10}) && s_Fake->anchoredPosition == (Vector2{0, 0}));

    RectTransform::SendReapplyDrivenProperties(r);  // no handler: nothing happens
}

TEST_F(SceneGraphApiTest, InvokeRatesAndCoroutineArgumentChecks)
{
    auto* behaviour = NewBound<SceneGraphBehaviour>();
    struct RateCase
    {
        // Zero passes, and so does a rate just above 0.00001. The limit itself, smaller positive
        // rates, negative ones and NaN are refused.
        float rate;
        bool accepted;
    } cases[] = {{0.0f, true}, {0.0000101f, true}, {1.0f, true}, {0.00001f, false}, {-1.0f, false},
        {std::numeric_limits<float>::quiet_NaN(), false}, {0.000001f, false}};
    for (const RateCase& c : cases)
    {
        // Cleared for each case, so the size checked below belongs to this rate alone.
        s_Fake->calls.clear();
        const std::string raised = Raised([&] { behaviour->InvokeRepeatedly(Str("Tick"), 1.0f, c.rate); });
        EXPECT_EQ(c.accepted, raised == "(none)") << c.rate << " " << raised;
        // A refused rate must raise before the native is called, so it leaves no entry.
        EXPECT_EQ(c.accepted ? 1u : 0u, s_Fake->calls.size()) << c.rate;
        if (!c.accepted)
        {
            EXPECT_EQ("LudexException", raised.substr(0, 14));
        }
    }
    s_Fake->calls.clear();
    behaviour->Invoke(Str("Tick"), 2.0f);
    // A plain Invoke is the same native with a repeat rate of zero. std::to_string prints six
    // decimals.
    EXPECT_EQ((std::vector<std::string>{"InvokeDelayed(Tick,2.000000,0.000000)"}), s_Fake->calls);

    // Null or empty names, null routines and handles are refused before any native call.
    s_Fake->calls.clear();
    EXPECT_EQ("NullReferenceException", Raised([&] { behaviour->StartCoroutine(Str("")); }).substr(0, 22));
    EXPECT_EQ("NullReferenceException", Raised([&] {
        // The cast states which overload is meant, as a bare nullptr has no type to choose by.
        behaviour->StartCoroutine(static_cast<System::String*>(nullptr));
    }).substr(0, 22));
    EXPECT_EQ("NullReferenceException", Raised([&] {
        behaviour->StopCoroutine(static_cast<Coroutine*>(nullptr));
    }).substr(0, 22));
    EXPECT_TRUE(s_Fake->calls.empty());
    behaviour->StartCoroutine(Str("Run"));
    // The type check comes before the start, so an object that is no script behaviour cannot get a
    // coroutine started.
    EXPECT_EQ((std::vector<std::string>{"IsObjectMonoBehaviour", "StartCoroutineManaged"}), s_Fake->calls);

    // Coroutines exist only on script behaviours.
    auto* plain = reinterpret_cast<MonoBehaviour*>(NewBound<TestComponent>());
    // The cast fools the C++ compiler but not the type check, which looks at the object's real
    // class.
    EXPECT_EQ("ArgumentException", Raised([&] { plain->StartCoroutine(Str("Run")); }).substr(0, 17));

    // The refused start above left its IsObjectMonoBehaviour entry, which would spoil the exact
    // comparison below.
    s_Fake->calls.clear();
    ScriptableObject::CreateInstanceFromType(ostrel::TypeObjectOf<TestData>());
    EXPECT_EQ((std::vector<std::string>{"CreateScriptableObjectInstanceFromType(true)"}), s_Fake->calls);
}

TEST_F(SceneGraphApiTest, CustomWaitsEndAndRearm)
{
    auto* wait = ostrel::New<WaitForSecondsRealtime>(2.0f);
    auto* asEnumerator = reinterpret_cast<System::Collections::IEnumerator*>(wait);
    s_Fake->realtime = 10.0f;
    // The first step fixes the end time at 10 + 2 = 12. The clock read 0 when the wait was made,
    // so counting from construction would already be over here.
    EXPECT_TRUE(asEnumerator->MoveNext());
    EXPECT_EQ(nullptr, asEnumerator->get_Current());
    wait->set_realSeconds(100.0f);  // an end time already computed does not move
    s_Fake->realtime = 11.9f;
    EXPECT_TRUE(asEnumerator->MoveNext());
    s_Fake->realtime = 12.0f;
    // Reaching the end time exactly ends the wait; 11.9 was still short of it.
    EXPECT_FALSE(asEnumerator->MoveNext());
    EXPECT_EQ(-1.0f, wait->resumeTime);  // idle again: yielding it later starts a new wait

    auto* zero = ostrel::New<WaitForSecondsRealtime>(0.0f);
    // With no time to wait, the end equals the current time, so the first step finishes and resets
    // the wait at once.
    EXPECT_FALSE(reinterpret_cast<System::Collections::IEnumerator*>(zero)->MoveNext());
    EXPECT_EQ(-1.0f, zero->resumeTime);

    auto* waiter = ostrel::New<CountingWaiter>();
    // The delegate is bound to the waiter object, so its count carries on from one step to the
    // next.
    auto* whileTrue = ostrel::New<WaitWhileTrue>(
        ostrel::NewDelegate<WaitWhileTrue::Predicate, &CountingWaiter::Answer>(waiter));
    auto* e = reinterpret_cast<System::Collections::IEnumerator*>(whileTrue);
    EXPECT_TRUE(e->MoveNext());
    EXPECT_TRUE(e->MoveNext());
    EXPECT_FALSE(e->MoveNext());
    // Construction and the first step both run inside Raised, so this fixes which exception a null
    // predicate leads to, not which of the two raises it.
    EXPECT_EQ("NullReferenceException", Raised([] {
        reinterpret_cast<System::Collections::IEnumerator*>(ostrel::New<WaitWhileTrue>(nullptr))->MoveNext();
    }).substr(0, 22));
}

TEST_F(SceneGraphApiTest, SynchronousLoadsAnswerTheAppendedSceneOrNone)
{
    using namespace SceneManagement;
    const Scene loaded = SceneManager::LoadScene(Str("Level"));
    EXPECT_EQ(101, loaded.handle);  // the engine's last entry right after the request
    // Even a synchronous load hands back a scene that is not loaded yet, so a script has to check
    // before using its contents.
    EXPECT_FALSE(loaded.get_isLoaded());
    const Scene byIndex = SceneManager::LoadScene(1, LoadSceneMode::Additive);
    EXPECT_EQ(102, byIndex.handle);
    // The asynchronous load appends 103 and LoadLevel then appends 104, which is where the 1040
    // below comes from.
    AsyncOperation* operation = SceneManager::LoadSceneAsync(Str("Menu"));
    EXPECT_NE(nullptr, operation);
    Application::LoadLevel(3);
    EXPECT_EQ(1040, Application::get_activeSceneBuildIndex());  // the last scene stands active
    // By name the build index is -1, by index the name is null. LoadLevel arrives as a synchronous
    // load with mode 0.
    EXPECT_EQ((std::vector<std::string>{"Load(Level,-1,mode 0,sync)", "Load(null,1,mode 1,sync)",
                  "Load(Menu,-1,mode 0,async)", "Load(null,3,mode 0,sync)"}),
        s_Fake->calls);

    // A refused request answers no scene, not the last one already in the list.
    s_Fake->refuseLoads = true;
    // The list still ends in 104 here, so returning its last entry without looking at the
    // request's result would give a wrong scene.
    EXPECT_EQ(0, SceneManager::LoadScene(Str("Missing")).handle);
    EXPECT_EQ(0, SceneManager::LoadScene(7, LoadSceneMode::Single).handle);
    EXPECT_EQ(nullptr, SceneManager::LoadSceneAsync(Str("Missing")));

    // Equality with boxed values.
    EXPECT_TRUE(loaded.EqualsImpl(ostrel::Box(Scene{101})));
    // Null and a boxed integer are unequal, the latter although it holds the same 101: the boxed
    // type counts as well as the number.
    EXPECT_FALSE(loaded.EqualsImpl(nullptr));
    EXPECT_FALSE(loaded.EqualsImpl(ostrel::Box(int32_t(101))));
}

TEST_F(SceneGraphApiTest, RootObjectsGrowTheListAndInvalidScenesRaiseAfterClearing)
{
    using namespace SceneManagement;
    auto* list = ostrel::New<System::Collections::Generic::List<GameObject*>>();
    // Room for two is less than the five roots, which forces the list to grow. The entry added
    // next must be gone afterwards, or the count would be six.
    list->set_Capacity(2);
    list->Add(nullptr);
    Scene{1}.GetRootGameObjects(list);
    EXPECT_EQ(5, list->get_Capacity());
    EXPECT_EQ(5, list->get_Count());
    EXPECT_EQ(5, Scene{1}.GetRootGameObjects()->Length());

    EXPECT_EQ("ArgumentException", Raised([&] { Scene{0}.GetRootGameObjects(list); }).substr(0, 17));
    // The list is emptied before the scene is found invalid, so a caller that catches the
    // exception holds an empty list and not the five old entries.
    EXPECT_EQ(0, list->get_Count());
    EXPECT_EQ("NullReferenceException", Raised([] { Scene{1}.GetRootGameObjects(nullptr); }).substr(0, 22));
}

TEST_F(SceneGraphApiTest, RefusedPreferenceWritesRaiseAfterTheStoreWasAsked)
{
    PlayerPrefs::SetInt(Str("coins"), 12);
    EXPECT_EQ(12, PlayerPrefs::GetInt(Str("coins")));
    EXPECT_EQ(0, PlayerPrefs::GetInt(Str("missing")));
    System::String* missing = PlayerPrefs::GetString(Str("missing"));
    // The store echoes the default, so a non-null empty string here is what PlayerPrefs supplies
    // when the script names no default.
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(0, missing->length);

    s_Fake->storeRefuses = true;
    s_Fake->calls.clear();
    EXPECT_EQ("PreferenceStoreException", Raised([] { PlayerPrefs::SetInt(Str("coins"), 13); }).substr(0, 24));
    EXPECT_EQ((std::vector<std::string>{"TrySetInt"}), s_Fake->calls);
    // The refused 13 left no trace; the value from the first write still stands.
    EXPECT_EQ(12, PlayerPrefs::GetInt(Str("coins")));
}

TEST_F(SceneGraphApiTest, PlayableHandlesCompareByAddressAndVersion)
{
    using namespace Playables;
    // Builds handles from made-up addresses. They are compared and must not be dereferenced.
    const auto at = [](uintptr_t address, uint32_t version) {
        return PlayableHandle{System::IntPtr{reinterpret_cast<void*>(address)}, version};
    };
    EXPECT_TRUE(PlayableHandle::op_Equality(at(0x10, 1), at(0x10, 1)));
    // The same address with another version is another playable, so a stale handle does not match
    // a newer one at that address.
    EXPECT_FALSE(PlayableHandle::op_Equality(at(0x10, 1), at(0x10, 2)));
    EXPECT_FALSE(PlayableHandle::op_Equality(at(0x10, 1), at(0x20, 1)));
    EXPECT_TRUE(PlayableHandle::op_Equality(PlayableHandle::get_Null(), at(0, 0)));
    EXPECT_TRUE(at(0x10, 1).EqualsImpl(ostrel::Box(at(0x10, 1))));
    EXPECT_FALSE(at(0x10, 1).EqualsImpl(nullptr));
    // Both values carry address 0x10 and version 1, so the boxed type alone makes them unequal.
    EXPECT_FALSE(
        at(0x10, 1).EqualsImpl(ostrel::Box(PlayableOutputHandle{System::IntPtr{reinterpret_cast<void*>(0x10)}, 1})));
    EXPECT_TRUE(Playable::get_Null().Equals(Playable{at(0, 0)}));

    // The engine asks assets for their playable and duration through result addresses.
    auto* timed = NewBound<TimedAsset>();
    // Filled with values neither call should produce, so a call that wrote nothing would be
    // noticed.
    Playable result{at(0x99, 9)};
    PlayableAsset::Internal_CreatePlayable(timed, PlayableGraph{}, nullptr, System::IntPtr{&result});
    EXPECT_TRUE(result.Equals(Playable{at(0x40, 7)}));
    FakeEngine::DestroyNative(timed);  // a destroyed asset answers the null playable
    // The result still holds the playable from the first call, so the null playable has to be
    // written over it and not just left out.
    PlayableAsset::Internal_CreatePlayable(timed, PlayableGraph{}, nullptr, System::IntPtr{&result});
    EXPECT_TRUE(result.Equals(Playable::get_Null()));

    double duration = 0.0;
    PlayableAsset::Internal_GetPlayableAssetDuration(NewBound<PlainAsset>(), System::IntPtr{&duration});
    // Infinity is the base class's answer for an asset that states no duration; the 0.0 beforehand
    // shows it was written.
    EXPECT_EQ(std::numeric_limits<double>::infinity(), duration);
    // A null asset raises here, unlike the destroyed one above, which quietly answered the null
    // playable when asked to create.
    EXPECT_EQ("NullReferenceException", Raised([&] {
        PlayableAsset::Internal_GetPlayableAssetDuration(nullptr, System::IntPtr{&duration});
    }).substr(0, 22));
}
