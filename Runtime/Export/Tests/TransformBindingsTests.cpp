// The Transform, Component and Behaviour internal calls, called as compiled scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    // Vectors cross the boundary by address: getters fill the caller's variable through the second
    // argument, setters read from it.
    typedef void (*GetVector)(ScriptingObjectPtr, Vector3f*);
    typedef void (*SetVector)(ScriptingObjectPtr, const Vector3f*);
    typedef ScriptingObjectPtr (*GetObject)(ScriptingObjectPtr);

    // Shared base for the tests below. They build objects natively, call the script entry points
    // on wrappers obtained from Wrap, and check the outcome either through another entry point or
    // on the native object. Wrappers are compared by pointer, which relies on Wrap giving the same
    // wrapper for the same native object.
    class TransformBindingsTest : public BindingsTest
    {
    protected:
        // Compares each component with an absolute tolerance of 1e-4, which absorbs float error
        // from the transform arithmetic at the small magnitudes used here.
        static void ExpectNear(const Vector3f& expected, const Vector3f& actual)
        {
            EXPECT_NEAR(expected.x, actual.x, 1e-4f);
            EXPECT_NEAR(expected.y, actual.y, 1e-4f);
            EXPECT_NEAR(expected.z, actual.z, 1e-4f);
        }
        Vector3f Get(const char* name, Transform* transform)
        {
            // Starts from a value that no caller expects, so a getter that writes nothing makes
            // the comparison fail.
            Vector3f v(-1, -1, -1);
            ICall<GetVector>(name)(Wrap(transform), &v);
            return v;
        }
        SceneTests::SceneBuilder m_Scene;
    };
}

TEST_F(TransformBindingsTest, PositionsRotationsAndScalesPassByAddress)
{
    GameObject& root = m_Scene.Add("Root");
    GameObject& child = m_Scene.Add("Child", &root);
    m_Scene.ActivateRoots();
    Transform* parent = root.QueryTransform();
    Transform* transform = child.QueryTransform();

    const Vector3f rootPosition(10, 0, 0), scale(2, 2, 2), local(1, 2, 3);
    ICall<SetVector>("LudexEngine.Transform::set_position_Injected")(Wrap(parent), &rootPosition);
    ICall<SetVector>("LudexEngine.Transform::set_localScale_Injected")(Wrap(parent), &scale);
    ICall<SetVector>("LudexEngine.Transform::set_localPosition_Injected")(Wrap(transform), &local);
    ExpectNear(local, Get("LudexEngine.Transform::get_localPosition_Injected", transform));
    // The parent's scale applies before its position: 10 + 2*1 = 12, 0 + 2*2 = 4, 0 + 2*3 = 6.
    ExpectNear(Vector3f(12, 4, 6), Get("LudexEngine.Transform::get_position_Injected", transform));
    // The child's own scale was not touched, so its overall scale is just the parent's 2.
    ExpectNear(scale, Get("LudexEngine.Transform::get_lossyScale_Injected", transform));

    // A quarter turn about y in radians. The parent is not rotated, so the world rotation set here
    // must come back unchanged as the local rotation.
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f::yAxis, 1.5707964f);
    ICall<void (*)(ScriptingObjectPtr, const Quaternionf*)>(
        "LudexEngine.Transform::set_rotation_Injected")(Wrap(transform), &quarter);
    Quaternionf back;
    ICall<void (*)(ScriptingObjectPtr, Quaternionf*)>(
        "LudexEngine.Transform::get_localRotation_Injected")(Wrap(transform), &back);
    // A quaternion and its negation describe the same rotation, so the absolute dot product is
    // compared with 1 instead of the components.
    EXPECT_NEAR(1.0f, std::fabs(Dot(quarter, back)), 1e-5f);

    Vector3f point(1, 0, 0), result;
    ICall<void (*)(ScriptingObjectPtr, const Vector3f*, Vector3f*)>(
        "LudexEngine.Transform::TransformPoint_Injected")(Wrap(parent), &point, &result);
    // Scale and then offset: 2*1 + 10 = 12.
    ExpectNear(Vector3f(12, 0, 0), result);
    Matrix4x4f matrix;
    ICall<void (*)(ScriptingObjectPtr, Matrix4x4f*)>(
        "LudexEngine.Transform::get_localToWorldMatrix_Injected")(Wrap(parent), &matrix);
    // The matrices are compared by their effect: both must send the same point to the same place.
    ExpectNear(parent->GetLocalToWorldMatrix().MultiplyPoint3(point), matrix.MultiplyPoint3(point));
}

TEST_F(TransformBindingsTest, ParentsChildrenAndSiblings)
{
    GameObject& root = m_Scene.Add("Root");
    GameObject& a = m_Scene.Add("A", &root);
    GameObject& b = m_Scene.Add("B", &root);
    GameObject& c = m_Scene.Add("C", &root);
    m_Scene.ActivateRoots();
    Transform* rootT = root.QueryTransform();
    Transform* aT = a.QueryTransform();
    auto getParent = ICall<GetObject>("LudexEngine.Transform::GetParent");
    auto setParent = ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, uint8_t)>(
        "LudexEngine.Transform::SetParent");
    auto getChild = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, int32_t)>("LudexEngine.Transform::GetChild");
    auto childCount = ICall<int32_t (*)(ScriptingObjectPtr)>("LudexEngine.Transform::get_childCount");
    auto setSibling = ICall<void (*)(ScriptingObjectPtr, int32_t)>("LudexEngine.Transform::SetSiblingIndex");
    auto isChildOf = ICall<bool (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("LudexEngine.Transform::IsChildOf");

    EXPECT_EQ(nullptr, getParent(Wrap(rootT)));
    EXPECT_EQ(Wrap(rootT), getParent(Wrap(aT)));
    EXPECT_EQ(3, childCount(Wrap(rootT)));
    EXPECT_EQ(Wrap(c.QueryTransform()), getChild(Wrap(rootT), 2));
    // With three children the valid indices are 0 to 2, so -1 and 3 are the nearest values outside
    // each end. Both raise a script exception instead of returning null.
    for (int index : {-1, 3})
        EXPECT_EQ("LudexException: Transform child out of bounds",
            Describe(Raised([&] { getChild(Wrap(rootT), index); })));
    // A transform counts as a child of itself; the relation is otherwise one way, from descendant
    // to ancestor.
    EXPECT_TRUE(isChildOf(Wrap(aT), Wrap(aT)));
    EXPECT_TRUE(isChildOf(Wrap(aT), Wrap(rootT)));
    EXPECT_FALSE(isChildOf(Wrap(rootT), Wrap(aT)));

    // Sibling order: beyond the end or negative goes last; first goes to 0.
    setSibling(Wrap(aT), 99);
    EXPECT_EQ(Wrap(aT), getChild(Wrap(rootT), 2));
    // A is already last at this point, so the check shows that -1 keeps it there and is not taken
    // as the front position.
    setSibling(Wrap(aT), -1);
    EXPECT_EQ(Wrap(aT), getChild(Wrap(rootT), 2));
    ICall<void (*)(ScriptingObjectPtr)>("LudexEngine.Transform::SetAsFirstSibling")(Wrap(aT));
    EXPECT_EQ(Wrap(aT), getChild(Wrap(rootT), 0));

    // Keep world values, keep local values, and the refused move below itself.
    const Vector3f offset(5, 0, 0), local(1, 1, 1);
    rootT->SetPosition(offset);
    aT->SetLocalPosition(local);
    // The last argument selects what survives the move. With 1 the world position stays: 5 + 1 = 6
    // on x, and without a parent that is also the new local position.
    setParent(Wrap(aT), nullptr, 1);
    EXPECT_EQ(nullptr, aT->GetParent());
    ExpectNear(Vector3f(6, 1, 1), aT->GetPosition());
    // With 0 the local values stay, so (6, 1, 1) is kept as it is and now counts from the root at
    // (5, 0, 0), which puts A at (11, 1, 1) in the world.
    setParent(Wrap(aT), Wrap(rootT), 0);
    EXPECT_EQ(rootT, aT->GetParent());
    ExpectNear(Vector3f(6, 1, 1), aT->GetLocalPosition());
    {
        // The cycle is refused with an error, and the script goes on.
        LogCapture log;
        setParent(Wrap(rootT), Wrap(aT), 1);
        EXPECT_EQ(std::vector<std::string>{"Cannot set the parent of the GameObject 'Root' to its own descendant 'A'."},
            log.Messages());
    }
    // The refused call must leave both links as they were: the root still has no parent and A
    // still hangs below it.
    EXPECT_EQ(nullptr, rootT->GetParent());
    EXPECT_EQ(rootT, aT->GetParent());
    (void)b;
}

TEST_F(TransformBindingsTest, LookAtTurnsTheForwardAxisAndIgnoresAPointAtThePosition)
{
    Transform* t = m_Scene.Add("Looker").QueryTransform();
    m_Scene.ActivateRoots();
    auto lookAt = ICall<void (*)(ScriptingObjectPtr, const Vector3f*, const Vector3f*)>(
        "LudexEngine.Transform::Internal_LookAt_Injected");
    // The tilt of 0.3 radians makes the start differ from identity, so a call that reset the
    // rotation instead of leaving it alone would be noticed: the dot product would fall to
    // cos(0.15), about 0.989.
    const Quaternionf start = AxisAngleToQuaternion(Vector3f::xAxis, 0.3f);
    t->SetRotation(start);
    const Vector3f here = t->GetPosition(), up = Vector3f::yAxis;
    // Looking at its own position gives a direction of zero length, which cannot be normalized
    // into an axis, so the rotation has to stay as it was.
    lookAt(Wrap(t), &here, &up);
    EXPECT_NEAR(1.0f, std::fabs(Dot(start, t->GetRotation())), 1e-6f);

    struct Case
    {
        // The first two targets lie level with the looker. The last two are straight up and down,
        // parallel to the up vector, where up cannot settle the roll and only the forward axis is
        // defined.
        Vector3f target;
    } cases[] = {{Vector3f(3, 0, 0)}, {Vector3f(0, 0, -2)}, {Vector3f(0, 4, 0)}, {Vector3f(0, -1, 0)}};
    for (const Case& c : cases)
    {
        lookAt(Wrap(t), &c.target, &up);
        // The target itself serves as the expected direction, which holds only while the looker
        // stands at the origin. Rotating the z axis gives the direction it faces, and any roll
        // about that axis is ignored.
        ExpectNear(Normalize(c.target), RotateVectorByQuat(t->GetRotation(), Vector3f::zAxis));
    }
}

TEST_F(TransformBindingsTest, FindRelativeTransformWithPathAndHasChanged)
{
    GameObject& root = m_Scene.Add("Root");
    GameObject& arm = m_Scene.Add("Arm", &root);
    GameObject& hand = m_Scene.Add("Hand", &arm);
    m_Scene.ActivateRoots();
    auto find = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>(
        "LudexEngine.Transform::FindRelativeTransformWithPath");
    ScriptingObjectPtr rootW = Wrap(root.QueryTransform());
    // The path is followed from the given transform one name at a time, split at the slash: Arm
    // first, then Hand below it.
    EXPECT_EQ(Wrap(hand.QueryTransform()), find(rootW, ScriptingApi::NewString("Arm/Hand"), 0));
    EXPECT_EQ(rootW, find(rootW, ScriptingApi::NewString(""), 0));
    // A null path finds the starting transform itself.
    EXPECT_EQ(rootW, find(rootW, nullptr, 0));
    // A name that does not exist yields null without an exception, while a null transform does
    // raise one.
    EXPECT_EQ(nullptr, find(rootW, ScriptingApi::NewString("Leg"), 0));
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { find(nullptr, ScriptingApi::NewString("Arm"), 0); })));

    auto getChanged = ICall<bool (*)(ScriptingObjectPtr)>("LudexEngine.Transform::get_hasChanged");
    auto setChanged = ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.Transform::set_hasChanged");
    // Cleared first, so that the later true can only come from the setter and not from a change
    // made while the scene was built.
    setChanged(rootW, 0);
    EXPECT_FALSE(getChanged(rootW));
    setChanged(rootW, 2);  // any non-zero byte is true
    EXPECT_TRUE(getChanged(rootW));
}

TEST_F(TransformBindingsTest, ComponentsReachTheirGameObjectTransformAndComponents)
{
    GameObject& go = m_Scene.Add("Holder");
    m_Scene.ActivateRoots();
    Transform* transform = go.QueryTransform();
    auto getTransform = ICall<GetObject>("LudexEngine.Component::get_transform");
    auto getGameObject = ICall<GetObject>("LudexEngine.Component::get_gameObject");
    EXPECT_EQ(Wrap(transform), getTransform(Wrap(transform)));
    EXPECT_EQ(Wrap(&go), getGameObject(Wrap(transform)));

    // A component without a game object.
    Transform* loose = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The two getters differ for a detached component: asking for the transform raises an
    // exception, asking for the game object returns null.
    EXPECT_EQ("LudexException: The component is not attached to any game object!",
        Describe(Raised([&] { getTransform(Wrap(loose)); })));
    EXPECT_EQ(nullptr, getGameObject(Wrap(loose)));

    // The fast path writes the word before the address it is given and nothing else.
    auto fastPath = ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, void*)>(
        "LudexEngine.Component::GetComponentFastPath");
    // The address of slots[1] is passed in, so the result must land in slots[0]. The arbitrary
    // non-null marker in slots[1] reveals a write to the wrong word.
    ScriptingObjectPtr slots[2] = {nullptr, reinterpret_cast<ScriptingObjectPtr>(0x1234)};
    fastPath(Wrap(transform), TypeObject("Transform"), &slots[1]);
    EXPECT_EQ(Wrap(transform), slots[0]);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(0x1234), slots[1]);
    // Filled with a valid wrapper beforehand, so the null found afterwards proves that the failing
    // call cleared the result and did not leave a stale component behind.
    slots[0] = Wrap(transform);
    EXPECT_EQ("NullReferenceException: ",
        Describe(Raised([&] { fastPath(Wrap(loose), TypeObject("Transform"), &slots[1]); })));
    EXPECT_EQ(nullptr, slots[0]);
    auto* looseList = ostrel::New<System::Collections::Generic::List<System::Object*>>();
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] {
        ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr)>(
            "LudexEngine.Component::GetComponentsForListInternal")(Wrap(loose), TypeObject("Component"),
            FromOstrel(looseList));
    })));
    // The failed query must not have added anything to the caller's list.
    EXPECT_EQ(0, looseList->_size);
    // This transform belongs to no game object that would destroy it, so the test has to do so
    // itself.
    Object::DestroyObject(loose);

    // The list query lists the components also of an inactive game object.
    go.SetActive(false);
    auto* list = ostrel::New<System::Collections::Generic::List<System::Object*>>();
    ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr)>(
        "LudexEngine.Component::GetComponentsForListInternal")(Wrap(transform), TypeObject("Component"),
        FromOstrel(list));
    // Transform derives from Component and so matches the requested base type. The assertion stops
    // the test if the count is wrong, before the first item is read.
    ASSERT_EQ(1, list->_size);
    EXPECT_EQ(Wrap(transform), FromOstrel((*list->_items)[0]));
    EXPECT_EQ("ArgumentException: Type cannot be null.", Describe(Raised([&] {
        ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr)>(
            "LudexEngine.Component::GetComponentsForListInternal")(Wrap(transform), nullptr, FromOstrel(list));
    })));

    // Messages that no script receives complete silently, whatever the options.
    LogCapture log;
    // Activation happens inside the capture, so it must stay silent as well for the count of zero
    // at the end to hold.
    go.SetActive(true);
    for (const char* name : {"LudexEngine.Component::SendMessage", "LudexEngine.Component::SendMessageUpwards",
             "LudexEngine.Component::BroadcastMessage"})
        EXPECT_EQ(nullptr, Raised([&] {
            ICall<void (*)(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr, int32_t)>(
                name)(Wrap(transform), ScriptingApi::NewString("NoSuchMethod"), nullptr, 1);
        }));
    EXPECT_EQ(0u, log.Count());
}

TEST_F(TransformBindingsTest, RectTransformLayoutValuesPassByAddress)
{
    typedef void (*GetVector2)(ScriptingObjectPtr, Vector2f*);
    typedef void (*SetVector2)(ScriptingObjectPtr, const Vector2f*);
    // The component names form a variable-length list that the trailing nullptr ends.
    GameObject& parentObject = CreateGameObject("Panel", "RectTransform", nullptr);
    GameObject& childObject = CreateGameObject("Label", "RectTransform", nullptr);
    auto* parent = static_cast<UI::RectTransform*>(parentObject.QueryTransform());
    auto* child = static_cast<UI::RectTransform*>(childObject.QueryTransform());
    ASSERT_TRUE(child->SetParent(parent, false));
    // Both wrappers are fetched while the native objects are alive, because the last check needs
    // the child's wrapper after the destruction.
    ScriptingObjectPtr managedParent = Wrap(parent);
    ScriptingObjectPtr managedChild = Wrap(child);
    const Vector2f size(200, 100);
    // The parent measures 200 by 100, and the expected rectangle of the child is worked out from
    // these numbers.
    ICall<SetVector2>("LudexEngine.RectTransform::set_sizeDelta_Injected")(managedParent, &size);

    // Every value written through its setter reads back through its getter.
    struct Case
    {
        const char* member;
        Vector2f value;
    } cases[] = {{"anchorMin", Vector2f(0.25f, 0)}, {"anchorMax", Vector2f(0.75f, 1)}, {"pivot", Vector2f(0, 1)},
        {"sizeDelta", Vector2f(-10, -20)}, {"anchoredPosition", Vector2f(3, -4)}};
    // The values written here stay on the child and together decide the rectangle checked after
    // the loop, so changing a case also changes those expected numbers.
    for (const Case& c : cases)
    {
        std::string setter = std::string("LudexEngine.RectTransform::set_") + c.member + "_Injected";
        std::string getter = std::string("LudexEngine.RectTransform::get_") + c.member + "_Injected";
        ICall<SetVector2>(setter.c_str())(managedChild, &c.value);
        // No case uses -1 in either component, so a getter that leaves the variable alone is
        // caught.
        Vector2f back(-1, -1);
        ICall<GetVector2>(getter.c_str())(managedChild, &back);
        EXPECT_EQ(c.value.x, back.x) << c.member;
        EXPECT_EQ(c.value.y, back.y) << c.member;
    }
    // Half the parent's width less 10, its full height less 20, placed from the top-left pivot.
    Rectf rect(-1, -1, -1, -1);
    ICall<void (*)(ScriptingObjectPtr, Rectf*)>("LudexEngine.RectTransform::get_rect_Injected")(managedChild, &rect);
    // Width is (0.75 - 0.25) * 200 - 10 = 90 and height (1 - 0) * 100 - 20 = 80. The rectangle is
    // relative to the pivot (0, 1), so x is -0 * 90 = 0 and y is -1 * 80 = -80. The anchored
    // position moves the pivot and does not enter here.
    EXPECT_FLOAT_EQ(0.0f, rect.x);
    EXPECT_FLOAT_EQ(-80.0f, rect.y);
    EXPECT_FLOAT_EQ(90.0f, rect.width);
    EXPECT_FLOAT_EQ(80.0f, rect.height);

    // Destroying the parent takes the child with it. The managed wrapper outlives the native
    // object, and using it from then on raises a NullReferenceException.
    DestroyObjectHighLevel(&parentObject);
    Vector2f unread(0, 0);
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] {
        ICall<GetVector2>("LudexEngine.RectTransform::get_pivot_Injected")(managedChild, &unread);
    })));
}

namespace
{
    // Wrappers received by NoteReapply, in order of arrival. The handlers are plain functions
    // without captured state, so the record has to live outside the test and be cleared by hand.
    std::vector<ScriptingObjectPtr> s_Reapplied;
    // Stores the argument as a ScriptingObjectPtr so that it can be compared directly with the
    // result of Wrap.
    void NoteReapply(LudexEngine::RectTransform* driven)
    {
        s_Reapplied.push_back(reinterpret_cast<ScriptingObjectPtr>(driven));
    }
    // Stands for a script handler that fails: it raises a managed exception each time it is
    // called.
    void ThrowOnReapply(LudexEngine::RectTransform*)
    {
        ostrel::ThrowNew("System", "InvalidOperationException", "layout failed");
    }
}

// The engine's requests to reapply driven properties (on awake and on removal) reach the managed
// event with the transform's wrapper; a throwing handler is logged and the engine goes on.
TEST_F(TransformBindingsTest, RectTransformAsksScriptsToReapplyDrivenProperties)
{
    using ManagedRect = LudexEngine::RectTransform;
    s_Reapplied.clear();
    // The event is static, so a handler added here hears requests from any RectTransform until the
    // event is reset.
    ManagedRect::add_reapplyDrivenProperties(
        ostrel::NewDelegate<ManagedRect::DrivenPropertiesCallback, &NoteReapply>());
    GameObject& go = CreateGameObject("Panel", "RectTransform", nullptr);
    auto* rect = static_cast<UI::RectTransform*>(go.QueryTransform());
    // Creating the object may already have sent requests. Dropping them leaves exactly the one
    // caused by the explicit AwakeFromLoad.
    s_Reapplied.clear();
    rect->AwakeFromLoad(0);
    ASSERT_EQ(1u, s_Reapplied.size());
    EXPECT_EQ(Wrap(rect), s_Reapplied[0]);

    // Removes the recording handler, so the throwing one is alone on the event in the next part.
    ManagedRect::reapplyDrivenProperties = nullptr;
    ManagedRect::add_reapplyDrivenProperties(
        ostrel::NewDelegate<ManagedRect::DrivenPropertiesCallback, &ThrowOnReapply>());
    {
        LogCapture log;
        // Deactivation sends the second kind of request. The handler's exception must not escape
        // from this call; it shows up as one log entry.
        rect->Deactivate(1);
        EXPECT_EQ(1u, log.Count());
    }
    // Reset before the object is destroyed, so that the destruction cannot reach the throwing
    // handler and later tests do not inherit it.
    ManagedRect::reapplyDrivenProperties = nullptr;
    DestroyObjectHighLevel(&go);
}
