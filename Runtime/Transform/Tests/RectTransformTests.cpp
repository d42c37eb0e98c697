// RectTransform layout, lazy anchored-position updates, re-parenting, sprite sizes, awake modes,
// the serialized form and the animation binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Tests/RegisteringFakeAnimation.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Tests/TransformMessageRecorder.h"

using namespace TransformTests;
using UI::RectTransform;
typedef std::vector<std::string> Strings;

namespace
{
    int g_Reapplied = 0;
    void CountReapply(RectTransform&)
    {
        ++g_Reapplied;
    }

    // The message log and the reapply counter are shared by the tests, so SetUp empties both.
    class RectTransformTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            g_Log.clear();
            g_Reapplied = 0;
            // The callback is process-wide, so the installed one is kept for TearDown to put back.
            m_InstalledReapply = RectTransform::GetReapplyDrivenPropertiesCallback();
            RectTransform::SetReapplyDrivenPropertiesCallback(&CountReapply);
        }
        void TearDown() override
        {
            // Restored first, so that destroying the objects below no longer reaches the counting
            // callback.
            RectTransform::SetReapplyDrivenPropertiesCallback(m_InstalledReapply);
            // Roots are enough: a child made by MakeTransform is not listed, as it goes with its
            // parent.
            for (GameObject* go : m_Roots)
                DestroyObjectHighLevel(go);
        }

        RectTransform* Make(const char* name, Transform* parent = nullptr)
        {
            return dynamic_ludex_cast<RectTransform>(MakeTransform(name, parent, "RectTransform"));
        }

        Transform* MakeTransform(const char* name, Transform* parent, const char* type)
        {
            GameObject& go = CreateGameObject(name, type, nullptr);
            // In place before the parent is set, so building a hierarchy may already leave entries
            // in g_Log. Tests clear it before the step they measure.
            AddRecorder(go);
            if (parent)
            {
                // Passing false keeps the layout values, so a new child starts with its default
                // anchors and size.
                EXPECT_TRUE(go.QueryTransform()->SetParent(parent, false));
            }
            else
                m_Roots.push_back(&go);
            return go.QueryTransform();
        }

        static void ExpectRect(const Rectf& expected, const Rectf& actual)
        {
            EXPECT_FLOAT_EQ(expected.x, actual.x);
            EXPECT_FLOAT_EQ(expected.y, actual.y);
            EXPECT_FLOAT_EQ(expected.width, actual.width);
            EXPECT_FLOAT_EQ(expected.height, actual.height);
        }

        std::vector<GameObject*> m_Roots;
        RectTransform::ReapplyDrivenPropertiesCallback m_InstalledReapply = nullptr;
    };

    // The parent rectangle (-100, -50, 200, 100) and a child stretched over it with a margin.
    struct StretchedPair
    {
        RectTransform* parent;
        RectTransform* child;
    };
}

TEST_F(RectTransformTest, LayoutWithoutAndWithARectParent)
{
    RectTransform* solo = Make("solo");
    ASSERT_NE(nullptr, solo);
    // Both anchors lie on the same point, so the size delta alone gives 100 x 100, and pivot 0.5
    // puts the corner at -50.
    ExpectRect(Rectf(-50, -50, 100, 100), solo->GetRect());
    solo->SetAnchoredPosition(Vector2f(3, 4));
    EXPECT_EQ(Vector3f(3, 4, 0), solo->GetLocalPosition());

    // A plain transform parent counts as an empty rectangle.
    Transform* plain = MakeTransform("plain", nullptr, "Transform");
    RectTransform* underPlain = Make("underPlain", plain);
    ASSERT_EQ(plain, underPlain->GetParent());
    underPlain->SetPivot(Vector2f(0, 1));
    // With pivot (0, 1) the corner is at x = -100 * 0 = 0 and y = -100 * 1 = -100.
    ExpectRect(Rectf(0, -100, 100, 100), underPlain->GetRect());

    RectTransform* parent = Make("parent");
    parent->SetSizeDelta(Vector2f(200, 100));
    RectTransform* child = Make("child", parent);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(-20, -10));
    // The anchors span the parent's 200 x 100, and the size delta takes off 20 and 10, leaving 180
    // x 90 with its corner at (-90, -45).
    ExpectRect(Rectf(-90, -45, 180, 90), child->GetRect());
    // The pivot lands at x = -100 + 0 + 200 * 0.5 = 0, and y works out the same way.
    EXPECT_EQ(Vector3f(0, 0, 0), child->GetLocalPosition());

    // The parent's size reaches the child; the child hears first.
    g_Log.clear();
    EXPECT_TRUE(parent->SetSizeDelta(Vector2f(300, 100)));
    // The child follows with a width of 300 - 20 = 280; its height stays at 90.
    ExpectRect(Rectf(-140, -45, 280, 90), child->GetRect());
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((Strings{"dimensions child", "dimensions parent"}), g_Log);

    // Moving the anchored position only moves: no recompute of children, no message.
    g_Log.clear();
    EXPECT_TRUE(parent->SetAnchoredPosition(Vector2f(5, 0)));
    EXPECT_EQ(5.0f, parent->GetLocalPosition().x);
    EXPECT_TRUE(g_Log.empty());
    // A value within a few units in the last place is ignored.
    EXPECT_FALSE(parent->SetSizeDelta(Vector2f(std::nextafter(300.0f, 1000.0f), 100)));
    // 0.5 is already the default pivot, so the setter stores nothing and reports false.
    EXPECT_FALSE(parent->SetPivot(Vector2f(0.5f, 0.5f)));
}

TEST_F(RectTransformTest, TransformMovesBecomeAnchoredPositionsLazily)
{
    RectTransform* parent = Make("parent");
    parent->SetSizeDelta(Vector2f(200, 100));
    RectTransform* child = Make("child", parent);
    // Stretched in x along y = -50: the anchor points are (-100, -50) and (100, -50), and with
    // pivot (0, 0) the anchored position is measured from the first one.
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 0));
    child->SetPivot(Vector2f(0, 0));

    // Moves the transform alone; the stored anchored position stays out of date until the next
    // read converts the move.
    child->SetLocalPosition(Vector3f(10, 20, 5));
    // anchored = local.xy - (anchorMin + (anchorMax - anchorMin) * pivot) = (10, 20) - (-100, -50)
    EXPECT_EQ(Vector2f(110, 70), child->GetAnchoredPosition());

    // The player-loop step applies every pending move.
    child->SetLocalPosition(Vector3f(0, 0, 5));
    RectTransform::ApplyAllPendingTransformChanges();
    // (0, 0) - (-100, -50) = (100, 50).
    EXPECT_EQ(Vector2f(100, 50), child->GetAnchoredPosition());

    // A handler reading another rect transform during a recompute does not apply its moves.
    RectTransform* other = Make("other", parent);
    // Leaves a pending move on a sibling of child, which a walk starting at child does not visit.
    other->SetLocalPosition(Vector3f(7, 7, 0));
    // A start value other than the expected (0, 0), so the comparison also proves that the handler
    // ran.
    Vector2f seen(-1, -1);
    child->GetGameObject().QueryComponent<TransformMessageRecorder>()->onDimensionsChange = [&] {
        seen = other->GetAnchoredPosition();
    };
    child->SetSizeDelta(Vector2f(1, 1));  // applies its own subtree only; the nested read applies nothing
    // SetSizeDelta holds the depth at 1, so the handler's read runs at depth 2 and gets the stored
    // value.
    EXPECT_EQ(Vector2f(0, 0), seen);
    // Outside the handler the same read converts the move. The anchors meet at the parent's centre
    // (0, 0), so the result equals the local position.
    EXPECT_EQ(Vector2f(7, 7), other->GetAnchoredPosition());
}

TEST_F(RectTransformTest, ReparentingKeepsSizeAndPivotPosition)
{
    RectTransform* first = Make("first");
    first->SetSizeDelta(Vector2f(200, 100));
    RectTransform* second = Make("second");
    second->SetSizeDelta(Vector2f(400, 300));
    second->SetAnchoredPosition(Vector2f(30, -20));
    RectTransform* child = Make("child", first);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(-20, -10));
    // Moves the child off the centre, so that the world position to be kept is not simply zero.
    child->SetAnchoredPosition(Vector2f(4, 6));
    const Vector3f world = child->GetPosition();

    EXPECT_TRUE(child->SetParent(second, true));
    EXPECT_FLOAT_EQ(180.0f, child->GetRect().width);
    EXPECT_FLOAT_EQ(90.0f, child->GetRect().height);
    // Under a parent of 400 x 300, the old 180 x 90 needs a size delta of 180 - 400 = -220 and 90
    // - 300 = -210.
    EXPECT_EQ(Vector2f(-220, -210), child->GetSizeDelta());
    // The position went through a conversion between world and parent space, so a small rounding
    // difference is accepted.
    EXPECT_NEAR(world.x, child->GetPosition().x, 1e-4f);
    EXPECT_NEAR(world.y, child->GetPosition().y, 1e-4f);

    // Without keeping the world position the layout values stay and the rectangle follows.
    EXPECT_TRUE(child->SetParent(first, false));
    EXPECT_EQ(Vector2f(-220, -210), child->GetSizeDelta());
    // 200 - 220 = -20: a negative width is kept and not clamped to zero.
    EXPECT_FLOAT_EQ(-20.0f, child->GetRect().width);
}

TEST_F(RectTransformTest, SizeFromTheSpriteOfItsRenderer)
{
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.25f, 0.5f), 100);
    // Begins with a plain transform, which the added RectTransform has to replace. The renderer is
    // already there because the native size is taken when the component is created.
    GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
    m_Roots.push_back(&go);
    go.QueryComponent<SpriteRenderer>()->SetSprite(sprite);
    RectTransform* rect = static_cast<RectTransform*>(AddComponent(go, TypeOf<RectTransform>()));
    EXPECT_EQ(rect, go.QueryTransform());
    // 200 / 100 = 2 and 100 / 100 = 1; the pivot comes from the sprite as well.
    EXPECT_EQ(Vector2f(2, 1), rect->GetSizeDelta());
    EXPECT_FLOAT_EQ(0.25f, rect->GetPivot().x);
    EXPECT_FLOAT_EQ(0.5f, rect->GetPivot().y);

    // A renderer without a sprite yields 1 x 1, unlike an object without a renderer, which keeps
    // the 100 x 100 of the reset.
    go.QueryComponent<SpriteRenderer>()->SetSprite(nullptr);
    rect->ResetLayout();
    EXPECT_EQ(Vector2f(1, 1), rect->GetSizeDelta());
    // The sprite belongs to no game object in m_Roots, so the test destroys it, after the renderer
    // has let go of it.
    Object::DestroyObject(sprite);

    RectTransform* bare = Make("bare");
    bare->ResetLayout();
    EXPECT_EQ(Vector2f(100, 100), bare->GetSizeDelta());
}

TEST_F(RectTransformTest, AwakeModesAndRemoval)
{
    RectTransform* rect = Make("rect");
    // A centred child of fixed size: its rectangle does not depend on the parent's size, so it
    // stays silent when rect changes.
    RectTransform* child = Make("child", rect);
    // Messages need a mode without the bits 1, 4 and 8; a reapplication needs such a mode or
    // exactly 8.
    struct Case
    {
        int mode;
        Strings messages;
        int reapplied;
    } cases[] = {
        {4, {}, 0},
        {8, {}, 1},
        {0, {"dimensions rect"}, 1},
        {16, {"dimensions rect"}, 1},
    };
    for (const Case& c : cases)
    {
        rect->SetSizeDelta(Vector2f(10, 10));
        rect->Reset();  // back to 100 x 100 while the cached rectangle still says 10 x 10
        // Drops what SetSizeDelta logged above, so the awake is measured alone.
        g_Log.clear();
        g_Reapplied = 0;
        rect->AwakeFromLoad(c.mode);
        EXPECT_EQ(c.messages, g_Log) << c.mode;
        EXPECT_EQ(c.reapplied, g_Reapplied) << c.mode;
        // The size has to be right after the silent modes too.
        EXPECT_FLOAT_EQ(100.0f, rect->GetRect().width);
    }

    g_Log.clear();
    g_Reapplied = 0;
    // Mode 1 sends the removal message, which also reaches the child, while the reapplication is
    // requested for rect alone.
    rect->Deactivate(1);
    EXPECT_EQ((Strings{"removed rect", "removed child"}), g_Log);
    EXPECT_EQ(1, g_Reapplied);
    (void)child;
}

TEST_F(RectTransformTest, SerializedFormRoundTrips)
{
    RectTransform* rect = Make("stored");
    // The ten numbers stored here all differ, so swapped fields would show in the comparison.
    rect->SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect->SetAnchorMax(Vector2f(0.3f, 0.4f));
    rect->SetAnchoredPosition(Vector2f(5, 6));
    rect->SetSizeDelta(Vector2f(7, 8));
    rect->SetPivot(Vector2f(0.9f, 1.0f));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(TransferInstructionFlags::CopyingObject);
    write.GetCachedWriter().InitWrite(sink);
    rect->VirtualTransfer(write);
    write.GetCachedWriter().CompleteWriting();
    // Five vectors of two 4-byte floats make 40 bytes of layout; the other 40 come from the base
    // class.
    ASSERT_EQ(40u + 40u, bytes.size());

    RectTransform* copy = static_cast<RectTransform*>(
        Object::Produce(TypeOf<RectTransform>(), TypeOf<RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The defaults differ from the stored values, so a match below has to come from the read.
    copy->Reset();
    MemoryCacheReader source(bytes);
    StreamedReadTransfer read(TransferInstructionFlags::CopyingObject, kMemBaseObject);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    copy->VirtualTransfer(read);
    EXPECT_EQ(Vector2f(0.1f, 0.2f), copy->GetAnchorMin());
    EXPECT_EQ(Vector2f(0.3f, 0.4f), copy->GetAnchorMax());
    EXPECT_EQ(Vector2f(7, 8), copy->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.9f, 1.0f), copy->GetPivot());
    // The copy is not in m_Roots, so TearDown would not destroy it.
    Object::DestroyObject(copy);

    const ClassDescriptor* type = TypeOf<RectTransform>();
    EXPECT_EQ(type, FindTypeByPersistentTypeID(224));
    EXPECT_STREQ("UI", type->classNamespace);
    EXPECT_EQ(TypeOf<Transform>(), type->base);
}

namespace
{
    typedef RegisteringFakeAnimation FakeAnimation;
}

TEST_F(RectTransformTest, AnimationBindingResolvesByPathAndWritesOnce)
{
    // The binding the animation module got at start-up gives way to one for a fake module.
    IAnimation* installed = &GetAnimationModule();
    // Initialize does nothing while a binding exists, so the old one has to go before the fake
    // module can receive its own.
    RectTransformAnimationBinding::Cleanup();
    FakeAnimation animation;
    SetAnimationModule(&animation);
    RectTransformAnimationBinding::Initialize();
    IAnimationBinding* binding = animation.registered;
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(TypeOf<RectTransform>(), animation.registeredType);
    EXPECT_EQ(28, animation.registeredBindingType);

    RectTransform* parent = Make("animatedParent");
    parent->SetSizeDelta(Vector2f(200, 100));
    RectTransform* rect = Make("animated", parent);
    struct PathCase
    {
        const char* path;
        bool objectReference;
        // The position in the order of registration, or -1 where the path must not resolve: a
        // whole vector, a name in different case, or a float requested as an object reference.
        int32_t index;
    } paths[] = {
        {"m_LocalPosition.z", false, 0},
        {"m_AnchorMin.x", false, 3},
        {"m_Pivot.y", false, 10},
        {"m_AnchorMin", false, -1},
        {"m_anchorMin.x", false, -1},
        {"m_AnchorMin.x", true, -1},
    };
    for (const PathCase& c : paths)
    {
        GenericBinding resolved;
        const bool found = binding->ResolvePath(core::string(c.path), c.objectReference, resolved);
        EXPECT_EQ(c.index >= 0, found) << c.path;
        if (!found)
            continue;
        int32_t index = -1;
        EXPECT_EQ(TypeOf<float>(), binding->BindProperty(*rect, resolved, index));
        EXPECT_EQ(c.index, index) << c.path;
    }

    // The same anchor twice: one recompute, one message, one reapplication.
    BoundCurve anchorMinX{rect, 3};
    g_Log.clear();
    g_Reapplied = 0;
    binding->WriteFloat(anchorMinX, 0.25f);
    binding->WriteFloat(anchorMinX, 0.25f);
    EXPECT_EQ((Strings{"dimensions animated"}), g_Log);
    // The second write leaves the stored value alone, the setter returns false and no further
    // reapplication follows.
    EXPECT_EQ(1, g_Reapplied);
    EXPECT_FLOAT_EQ(0.25f, binding->ReadFloat(anchorMinX));

    // Local z: the current value does nothing; another moves and runs the awake step.
    BoundCurve localZ{rect, 0};
    g_Reapplied = 0;
    binding->WriteFloat(localZ, 0.0f);
    EXPECT_EQ(0, g_Reapplied);
    binding->WriteFloat(localZ, 3.0f);
    EXPECT_EQ(3.0f, rect->GetLocalPosition().z);
    // A new z does not alter the rectangle; this request comes from the awake step in the z
    // setter.
    EXPECT_EQ(1, g_Reapplied);

    // Reading a stored field applies nothing; reading the anchored position applies pending moves.
    rect->SetLocalPosition(Vector3f(40, 0, 3));
    BoundCurve sizeX{rect, 7};
    BoundCurve anchoredX{rect, 1};
    const TransformAccess access = rect->GetTransformAccess();
    // The mark of an unconverted move. It is read straight from the hierarchy, because asking for
    // the anchored position would clear it.
    const uint64_t pendingBit = uint64_t(1) << RectTransform::GetTransformChangeSystem();
    EXPECT_EQ(100.0f, binding->ReadFloat(sizeX));
    EXPECT_NE(0u, access.hierarchy->changedSystems[access.index] & pendingBit);
    // 40 - (anchorMinPoint.x + (anchorMaxPoint.x - anchorMinPoint.x) * pivot.x) = 40 - (-50 + 50 * 0.5)
    EXPECT_EQ(65.0f, binding->ReadFloat(anchoredX));
    EXPECT_EQ(0u, access.hierarchy->changedSystems[access.index] & pendingBit);

    // The fake module is a local variable, so its binding is removed and the installed module gets
    // a new one before the fake goes out of scope.
    RectTransformAnimationBinding::Cleanup();
    EXPECT_EQ(nullptr, RectTransformAnimationBinding::Get());
    SetAnimationModule(installed);
    RectTransformAnimationBinding::Initialize();
}

TEST_F(RectTransformTest, TakesThePlaceOfAPlainTransform)
{
    Transform* parent = MakeTransform("plainParent", nullptr, "Transform");
    Transform* plain = MakeTransform("plain", parent, "Transform");
    // The middle one of three levels is replaced, so the links to both parent and child have to
    // carry over.
    MakeTransform("plainChild", plain, "Transform");
    plain->SetLocalPosition(Vector3f(3, 4, 5));
    RectTransform* rect = static_cast<RectTransform*>(AddComponent(plain->GetGameObject(), TypeOf<RectTransform>()));
    EXPECT_EQ(rect, rect->GetGameObject().QueryTransform());
    EXPECT_EQ(parent, rect->GetParent());
    EXPECT_EQ(1, rect->GetChildrenCount());
    // Under a plain parent the anchor points are the origin, so the anchored position equals the
    // local x and y. The layout leaves z at 5.
    EXPECT_EQ(Vector2f(3, 4), rect->GetAnchoredPosition());
    EXPECT_EQ(Vector3f(3, 4, 5), rect->GetLocalPosition());
}

// Data stored before the anchored position had its name reads through the converting reader.
TEST_F(RectTransformTest, OldAnchoredPositionNameLoads)
{
    RectTransform* rect = Make("old");
    rect->SetAnchoredPosition(Vector2f(12, -7));
    rect->SetSizeDelta(Vector2f(30, 40));
    // The generated tree is the cache's shared one: renamed in a copy, or every later RectTransform
    // tree of the process would have the old name.
    TypeTree generated(kMemTypeTree);
    ASSERT_TRUE(GenerateTypeTree(rect, 0, generated));
    TypeTree tree(kMemTypeTree);
    // Works on separate data, so the renaming does not reach the generated tree.
    tree.data->CopyFrom(*generated.data);
    bool renamed = false;
    // A default-constructed iterator marks the end of the children.
    for (TypeTreeIterator it = tree.Root().Children(); it != TypeTreeIterator(); it = it.Next())
    {
        if (std::string(it.Name()) == "m_AnchoredPosition")
        {
            // Changes the description only; the bytes written below are the same under either
            // name.
            it.SetName("m_Position");
            renamed = true;
        }
    }
    // Without this check the test could pass on a tree that still has the current name.
    ASSERT_TRUE(renamed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*rect, bytes);

    RectTransform* copy = static_cast<RectTransform*>(
        Object::Produce(TypeOf<RectTransform>(), TypeOf<RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Sets the anchored position to (0, 0) and the size delta to (100, 100), so the values
    // expected below cannot be leftovers.
    copy->Reset();
    MemoryCacheReader source(bytes);  // outlives the reader, which releases it on destruction
    SafeBinaryRead reader;
    // The reader goes by the renamed tree, so it finds m_Position where Transfer asks for
    // m_AnchoredPosition.
    reader.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    reader.InitRead(source);
    copy->VirtualTransfer(reader);
    EXPECT_EQ(Vector2f(12, -7), copy->GetAnchoredPosition());
    // The size delta follows the renamed field, so it shows that reading continued at the right
    // place.
    EXPECT_EQ(Vector2f(30, 40), copy->GetSizeDelta());
    // The copy is cut off from children and game object first, so that destroying it involves
    // neither.
    copy->GetChildrenInternal().clear();
    copy->SetGameObjectInternal(nullptr);
    Object::DestroyObject(copy);
}
