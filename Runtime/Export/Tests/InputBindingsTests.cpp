// The legacy LudexEngine.Input internal calls, called as scripts call them: the input manager's
// keys, buttons and axes, the platform's published touches, the mouse and the composition state.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector3.h"

using namespace BindingsTests;

namespace
{
    typedef bool (*KeyCall)(int32_t);
    typedef float (*AxisCall)(ScriptingStringPtr);

    // Each test gets its own InputManager, installed in the manager context in place of the
    // previous one. Tests set state on m_Input directly and read it back through the internal
    // calls, so both sides must refer to the same object.
    class InputBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            m_Input = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0,
                kMemBaseObject, kCreateObjectDefault));
            m_Input->Reset();
            // The old manager has to be read before the slot is overwritten, because TearDown puts
            // this pointer back.
            m_Previous = GetManagerFromContext(kInputManager);
            SetManagerInContext(kInputManager, m_Input);
            // Input is shut down before it is initialised again further down, so a test doesn't
            // build on touch state from an earlier one. The screen size is reported in between, so
            // it is already known when InitializeInput runs.
            ShutdownInput();
            // 750 x 1334 pixels is exactly twice the 375 x 667 of m_View, so a view point maps to
            // two pixels on each axis. The expected touch positions depend on this ratio.
            GetScreenManagerIPhone().ReportScreenSize(750, 1334, 1);
            InitializeInput(false);
        }
        void TearDown() override
        {
            // The fixture keeps the touches it created until the test ends, then releases them
            // before input is shut down.
            for (plat::Touch* touch : m_Touches)
                touch->Release();
            ShutdownInput();
            DestroyScreenManagerIPhone();
            // The previous manager goes back into the context before m_Input is destroyed, so the
            // slot doesn't point at a dead object.
            SetManagerInContext(kInputManager, m_Previous);
            Object::DestroyObject(m_Input);
            BindingsTest::TearDown();
        }

        // Fingers down at view points, published as this frame's touches.
        void PublishTouches(const std::vector<plat::Point>& points)
        {
            // Touches are appended, so a second call in the same test would publish the earlier
            // fingers again, along with the new ones and also as begun.
            for (const plat::Point& point : points)
                m_Touches.push_back(plat::Touch::Create(&m_View, point, 0));
            // The full set is finished before the first ProcessTouches call, so the first finger
            // is already reported with the second one beside it.
            plat::TouchSet all(kMemTempAlloc);
            for (plat::Touch* touch : m_Touches)
                all.push_back(touch);
            // Each finger is reported in its own call, with a changed set holding just that touch.
            // Two points therefore give two calls that share the same full set.
            for (plat::Touch* touch : m_Touches)
            {
                touch->phase = plat::Touch::kBegan;
                plat::TouchSet changed(kMemTempAlloc);
                changed.push_back(touch);
                ProcessTouches(changed, all);
            }
            // The snapshot is taken once, after the last finger has been processed. The count and
            // the records that the tests read afterwards come from it.
            UpdateTouchSnapshot();
        }

        static std::string Text(ScriptingStringPtr string) { return BridgeTests::ScriptingBridgeTest::Str(string); }

        InputManager* m_Input = nullptr;
        Object* m_Previous = nullptr;
        // The size is in view points, half the pixel size reported in SetUp.
        plat::View m_View{plat::Rect{0, 0, 375, 667}};
        std::vector<plat::Touch*> m_Touches;
    };
}

TEST_F(InputBindingsTest, KeyCallsReadTheKeyStatesAndRejectCodesOutsideTheEnum)
{
    auto getKey = ICall<KeyCall>("LudexEngine.Input::GetKeyInt(LudexEngine.KeyCode)");
    auto getKeyDown = ICall<KeyCall>("LudexEngine.Input::GetKeyDownInt(LudexEngine.KeyCode)");
    auto getKeyUp = ICall<KeyCall>("LudexEngine.Input::GetKeyUpInt(LudexEngine.KeyCode)");
    auto anyKeyDown = ICall<bool (*)()>("LudexEngine.Input::get_anyKeyDown()");
    // The code is looked up by name, so the test holds for whatever number the key has.
    const int32_t space = StringToKey("space");

    // Down this frame, held the next, released the one after.
    EXPECT_FALSE(anyKeyDown());
    m_Input->SetKeyState(space, true);
    EXPECT_TRUE(getKey(space));
    EXPECT_TRUE(getKeyDown(space));
    EXPECT_FALSE(getKeyUp(space));
    EXPECT_TRUE(anyKeyDown());
    // Ending the frame clears the down edge but keeps the held state: getKey stays true while
    // getKeyDown and anyKeyDown turn false.
    m_Input->InputEndFrame();
    EXPECT_TRUE(getKey(space));
    EXPECT_FALSE(getKeyDown(space));
    EXPECT_FALSE(anyKeyDown());
    // The release takes effect at once, without waiting for the end of the frame: held is false
    // and the up edge is already set.
    m_Input->SetKeyState(space, false);
    EXPECT_FALSE(getKey(space));
    EXPECT_TRUE(getKeyUp(space));

    // Code 0 (None) is never pressed, even when something set its state; 669 is the last code.
    m_Input->SetKeyState(0, true);
    m_Input->SetKeyState(669, true);
    // getKeyUp is left out of this loop because key 669 was pressed and not released, so it has no
    // up edge to report. Its answer for code 0 is checked separately below.
    for (KeyCall call : {getKey, getKeyDown})
    {
        // Code 0 is a valid argument: the call answers false and raises nothing, unlike -1, which
        // raises.
        EXPECT_EQ("(none)", Describe(Raised([&] { EXPECT_FALSE(call(0)); })));
        EXPECT_TRUE(call(669));
    }
    EXPECT_EQ("(none)", Describe(Raised([&] { EXPECT_FALSE(getKeyUp(0)); })));

    // -1 and 670 sit directly outside the valid range 0 to 669, and the two extremes cover the
    // ends of the integer type. The three calls must agree on both the range and the message.
    for (KeyCall call : {getKey, getKeyDown, getKeyUp})
        for (int32_t code : {-1, 670, 1000, INT_MIN, INT_MAX})
            EXPECT_EQ("ArgumentException: Invalid KeyCode enum.", Describe(Raised([&] { call(code); }))) << code;
}

TEST_F(InputBindingsTest, MouseButtonCallsReadKeysFrom323AndRejectOtherButtons)
{
    auto button = ICall<KeyCall>("LudexEngine.Input::GetMouseButton(System.Int32)");
    auto buttonDown = ICall<KeyCall>("LudexEngine.Input::GetMouseButtonDown(System.Int32)");
    auto buttonUp = ICall<KeyCall>("LudexEngine.Input::GetMouseButtonUp(System.Int32)");

    // Button b is key 323 + b, up to button 6 (key 329), which touches never press.
    for (int32_t b = 0; b <= 6; ++b)
    {
        m_Input->SetKeyState(323 + b, true);
        EXPECT_TRUE(button(b)) << b;
        EXPECT_TRUE(buttonDown(b)) << b;
        // The held state survives the end of the frame and the down edge does not, the same rule
        // as for keyboard keys.
        m_Input->InputEndFrame();
        EXPECT_TRUE(button(b)) << b;
        EXPECT_FALSE(buttonDown(b)) << b;
        m_Input->SetKeyState(323 + b, false);
        EXPECT_FALSE(button(b)) << b;
        EXPECT_TRUE(buttonUp(b)) << b;
        // This clears the up edge, so the next button starts with no edge left from this one.
        m_Input->InputEndFrame();
    }
    // 330 is 323 + 7, so it must not leak into button 6, which reads key 329.
    m_Input->SetKeyState(330, true);  // joystick button 0, just past the mouse
    EXPECT_FALSE(button(6));

    // Adding 323 to -1 or 7 gives 322 or 330, which are both valid key codes. The range check
    // therefore has to be made on the button index itself, not on the resulting key. Button 7 is
    // refused here even though key 330 is down.
    for (KeyCall call : {button, buttonDown, buttonUp})
        for (int32_t b : {-1, 7, INT_MIN})
            EXPECT_EQ("ArgumentException: Invalid mouse button index.", Describe(Raised([&] { call(b); }))) << b;
}

TEST_F(InputBindingsTest, AxisAndButtonCallsReadTheAxesByName)
{
    auto axis = ICall<AxisCall>("LudexEngine.Input::GetAxis(System.String)");
    auto axisRaw = ICall<AxisCall>("LudexEngine.Input::GetAxisRaw(System.String)");
    auto buttonDown = ICall<bool (*)(ScriptingStringPtr)>("LudexEngine.Input::GetButtonDown(System.String)");

    // With the axes that Reset sets up, the left arrow pushes Horizontal to its negative side and
    // left ctrl presses Fire1.
    m_Input->SetKeyState(StringToKey("left"), true);
    m_Input->SetKeyState(StringToKey("left ctrl"), true);
    // Axis values are worked out here from the key states, so the keys must be set first. The raw
    // axis jumps straight to -1, while the smoothed one moves from 0 by 3 * 0.1 = 0.3 towards it
    // and reads -0.3.
    m_Input->ProcessInput(0.1f);
    EXPECT_FLOAT_EQ(-1.0f, axisRaw(ScriptingApi::NewString("Horizontal")));
    EXPECT_FLOAT_EQ(-0.3f, axis(ScriptingApi::NewString("Horizontal"))) << "sensitivity 3 over 0.1 s";
    EXPECT_TRUE(buttonDown(ScriptingApi::NewString("Fire1")));
    // Jump shows that the answer belongs to the named axis and not to whichever key happens to be
    // down.
    EXPECT_FALSE(buttonDown(ScriptingApi::NewString("Jump")));

    // Names no axis has, and a null name, read as nothing.
    for (ScriptingStringPtr name :
        {ScriptingApi::NewString("horizontal"), ScriptingApi::NewString(""), static_cast<ScriptingStringPtr>(nullptr)})
    {
        // The name "horizontal" differs from the axis held at -1 in its case alone and still reads
        // 0, so names are matched case-sensitively.
        EXPECT_EQ("(none)", Describe(Raised([&] {
            EXPECT_EQ(0.0f, axis(name));
            EXPECT_EQ(0.0f, axisRaw(name));
            EXPECT_FALSE(buttonDown(name));
        })));
    }
}

TEST_F(InputBindingsTest, TouchCallsCopyThePublishedRecordsAndRejectIndicesOutsideThem)
{
    auto touchCount = ICall<int32_t (*)()>("LudexEngine.Input::get_touchCount()");
    auto getTouch = ICall<void (*)(int32_t, Touch*)>(
        "LudexEngine.Input::GetTouch_Injected(System.Int32,LudexEngine.Touch&)");
    auto supported = ICall<bool (*)()>("LudexEngine.Input::get_touchSupported()");
    EXPECT_TRUE(supported());
    EXPECT_EQ(0, touchCount());

    PublishTouches({plat::Point{100, 200}, plat::Point{10, 20}});
    ASSERT_EQ(2, touchCount());
    for (int32_t i = 0; i < 2; ++i)
    {
        // The native GetTouch supplies the expected record, so the binding is compared with the
        // engine's own answer and not with values written by hand.
        Touch expected{};
        ASSERT_TRUE(GetTouch(unsigned(i), expected));
        Touch copy;
        // The fill pattern makes a byte that the binding fails to write show up in the comparison.
        std::memset(static_cast<void*>(&copy), 0xAB, sizeof(copy));
        getTouch(i, &copy);
        // Every byte, padding included: the binding copies the whole record.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(0, std::memcmp(&expected, &copy, sizeof(Touch))) << i;
    }
    Touch first;
    getTouch(0, &first);
    // 100 points across become 200 pixels at two pixels per point.
    EXPECT_FLOAT_EQ(200.0f, first.position.x);
    // View points count down from the top and touch positions count up from the bottom. 200 points
    // down are 400 pixels, which leaves 1334 - 400 = 934 from the bottom.
    EXPECT_FLOAT_EQ(1334.0f - 400.0f, first.position.y);
    EXPECT_EQ(kTouchBegan, first.phase);

    // Outside the published touches: the record is left as it was.
    for (int32_t index : {2, -1, INT_MIN, INT_MAX})
    {
        // Two touches are published, so 2 is the first index past the end. A fresh pattern for
        // each index shows whether the failing call wrote to the record.
        Touch untouched;
        std::memset(static_cast<void*>(&untouched), 0x5A, sizeof(untouched));
        EXPECT_EQ("ArgumentException: Index out of bounds.", Describe(Raised([&] { getTouch(index, &untouched); })))
            << index;
        EXPECT_EQ(0x5A, reinterpret_cast<const unsigned char*>(&untouched)[0]);
    }
}

TEST_F(InputBindingsTest, MouseTextAndCompositionProperties)
{
    // The fraction and the negative value must both come back unchanged: positions are neither
    // rounded nor clamped to the screen.
    m_Input->SetMousePosition(Vector2f(12.5f, -3.0f));
    // Starting from 9 proves that the binding writes all three components, including the z of 0
    // that the two-dimensional mouse position lacks.
    Vector3f position(9, 9, 9);
    ICall<void (*)(Vector3f*)>("LudexEngine.Input::get_mousePosition_Injected(LudexEngine.Vector3&)")(&position);
    EXPECT_EQ(12.5f, position.x);
    EXPECT_EQ(-3.0f, position.y);
    EXPECT_EQ(0.0f, position.z);

    m_Input->SetMouseScrollDelta(Vector2f(0, -2));
    Vector2f scroll(9, 9);
    ICall<void (*)(Vector2f*)>("LudexEngine.Input::get_mouseScrollDelta_Injected(LudexEngine.Vector2&)")(&scroll);
    EXPECT_EQ(0.0f, scroll.x);
    EXPECT_EQ(-2.0f, scroll.y);
    // No mouse is reported as present, even though a position and a scroll delta have just been
    // set.
    EXPECT_FALSE(ICall<bool (*)()>("LudexEngine.Input::get_mousePresent()")());

    // Strings go out from their UTF-8 bytes, embedded zeros and all.
    auto inputString = ICall<ScriptingStringPtr (*)()>("LudexEngine.Input::get_inputString()");
    auto compositionString = ICall<ScriptingStringPtr (*)()>("LudexEngine.Input::get_compositionString()");
    EXPECT_EQ("", Text(inputString()));
    // The accented letter takes two bytes in UTF-8, so a byte-by-byte conversion would return
    // different text.
    m_Input->GetInputString() = "h\xC3\xA9\n";
    // The explicit length of 3 is needed because a plain C string would end at the embedded zero.
    // The managed length is then 3, not 1.
    m_Input->GetCompositionString().assign("a\0b", 3);
    EXPECT_EQ("h\xC3\xA9\n", Text(inputString()));
    EXPECT_EQ(3, ScriptingApi::StringLength(compositionString()));

    auto setMode = ICall<void (*)(int32_t)>(
        "LudexEngine.Input::set_imeCompositionMode(LudexEngine.IMECompositionMode)");
    auto getMode = ICall<int32_t (*)()>("LudexEngine.Input::get_imeCompositionMode()");
    EXPECT_EQ(0, getMode());
    setMode(2);
    EXPECT_EQ(2, getMode());
    // The mode is read from the manager as well, which shows that the setter stored it there under
    // the same number.
    EXPECT_EQ(2, m_Input->GetIMECompositionMode());

    const Vector2f cursor(40, 50);
    ICall<void (*)(const Vector2f*)>("LudexEngine.Input::set_compositionCursorPos_Injected(LudexEngine.Vector2&)")(
        &cursor);
    Vector2f read(0, 0);
    ICall<void (*)(Vector2f*)>("LudexEngine.Input::get_compositionCursorPos_Injected(LudexEngine.Vector2&)")(&read);
    EXPECT_EQ(40.0f, read.x);
    EXPECT_EQ(50.0f, read.y);
}

TEST_F(InputBindingsTest, EngineStringListsBecomeManagedStringArrays)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string("Pad \xE2\x98\x85"));
    names.push_back(core::string());
    names.push_back(core::string("x", 1));
    ScriptingArrayPtr array = CoreStringsToScriptingArray(names);
    ASSERT_EQ(3, ScriptingApi::ArrayLength(array));
    // The element class must be the managed string class, so that scripts receive a string array
    // and not an array of plain objects.
    EXPECT_EQ(GetCommonScriptingClasses().string, ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(array)));
    // An array slot holds an object reference, so the slot's address is dereferenced first and the
    // object is then cast to a string.
    auto element = [&](intptr_t i) {
        return static_cast<ScriptingStringPtr>(
            *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(array, i)));
    };
    EXPECT_EQ("Pad \xE2\x98\x85", Text(element(0)));
    EXPECT_EQ("", Text(element(1)));
    EXPECT_EQ("x", Text(element(2)));
    // An empty list is converted too, giving an array of length 0.
    EXPECT_EQ(0, ScriptingApi::ArrayLength(CoreStringsToScriptingArray(dynamic_array<core::string>(kMemTempAlloc))));
}

namespace
{
    // Answers one hit on the given game object and records what it was asked.
    class RecordingRaycast : public IRaycast
    {
    public:
        // The result depends on hitObject alone, so a test turns a hit into a miss by setting it
        // to null. The arguments are recorded in both cases.
        bool Raycast(int32_t, const Ray& ray, uint32_t layerMask, int32_t, RaycastHit& hit, float distance) override
        {
            ++casts;
            askedRay = ray;
            askedMask = layerMask;
            askedDistance = distance;
            // The collider value is a filler, since GetHitGameObject ignores the hit and returns
            // hitObject.
            hit.collider = 1;
            return hitObject != nullptr;
        }
        void RaycastAll(int32_t, const Ray&, uint32_t, int32_t, dynamic_array<RaycastHit>&, float) override {}
        GameObject* GetHitGameObject(const RaycastHit&) override { return hitObject; }
        void ParticleWorldCollision(int32_t, const float[4], const ParticleQueryBlock*, size_t,
            const ParticleCollisionSettings&, int32_t, dynamic_array<ParticleCollision>&,
            dynamic_array<ParticleForce>&) override
        {
        }
        void ParticleSegmentsHitAny(ParticleSegmentBlock*, size_t, Object* const*, size_t) override {}
        void ApplyForcesAtPositions(const dynamic_array<ParticleForce>&) override {}

        GameObject* hitObject = nullptr;
        int casts = 0;
        Ray askedRay;
        uint32_t askedMask = 0;
        float askedDistance = 0;
    };
}

// The 3D camera ray of the UI's physics raycaster: a unit ray up to the distance on the camera's culling
// and event layers without layer 2, answering the hit object's wrapper; nothing is cast for a null
// camera, a distance below 2^-23 or a direction of (almost) no length.
TEST_F(InputBindingsTest, TheCameraRayFindsTheObjectHitIn3D)
{
    typedef ScriptingObjectPtr (*RaycastCall)(ScriptingObjectPtr, const Ray*, float, int32_t);
    auto raycast = ICall<RaycastCall>(
        "LudexEngine.CameraRaycastHelper::RaycastTry_Injected(LudexEngine.Camera,LudexEngine.Ray&,System.Single,"
        "System.Int32)");
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    GameObject& target = CreateGameObject("Target", "Transform", nullptr);
    Camera* camera = cameraObject.QueryComponent<Camera>();
    // The two masks are combined: 0xFF & 0x10F is 0x0F, and taking out layer 2 (bit value 4)
    // leaves the 0x0B expected below. Bit 0x100 is in the event mask only, so it drops out.
    camera->SetCullingMask(0xFF);
    camera->SetEventMask(0x0F | 0x100);
    RecordingRaycast service;
    service.hitObject = &target;
    // The service is a local object, so it has to be unregistered before the test returns.
    SetRaycastInterface(&service);
    ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(camera);

    // The direction has length 4 on purpose: the service must be asked with (0, 0, 1), while the
    // origin arrives unchanged.
    const Ray ray(Vector3f(1, 2, 3), Vector3f(0, 0, 4));
    EXPECT_EQ(Scripting::GetManagedWrapper(&target), raycast(wrapper, &ray, 50.0f, 7));
    EXPECT_EQ(1, service.casts);
    EXPECT_EQ(Vector3f(0, 0, 1), service.askedRay.GetDirection());
    EXPECT_EQ(Vector3f(1, 2, 3), service.askedRay.GetOrigin());
    EXPECT_EQ(0x0Bu, service.askedMask);
    EXPECT_EQ(50.0f, service.askedDistance);

    const Ray still(Vector3f(0, 0, 0), Vector3f(0, 0, 0.000001f));
    // 1e-8 lies below 2^-23, which is about 1.2e-7, so the distance counts as zero.
    EXPECT_EQ(nullptr, raycast(wrapper, &ray, 1e-8f, 0));
    EXPECT_EQ(nullptr, raycast(wrapper, &still, 50.0f, 0));
    EXPECT_EQ(nullptr, raycast(nullptr, &ray, 50.0f, 0));
    // The count is still 1, so the three null answers came from checks made before the cast and
    // not from a ray that missed.
    EXPECT_EQ(1, service.casts);
    // Now the arguments are valid and the ray is cast, but the service reports a miss, which also
    // gives null.
    service.hitObject = nullptr;
    EXPECT_EQ(nullptr, raycast(wrapper, &ray, 50.0f, 0));

    SetRaycastInterface(nullptr);
    DestroyObjectHighLevel(&cameraObject);
    DestroyObjectHighLevel(&target);
}
