// Renderer bounds in the local space of the renderer's transform.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Transform/Transform.h"

// Checks that GetRendererBoundsInLocalSpace returns false and zeroes the box when there is no
// renderer or no sprite, and otherwise gives the sprite's own box whatever the transforms do. One
// box serves all the calls, so it is refilled before the second to keep old zeros from passing for
// a fresh result.
TEST(RendererBounds, LocalSpaceOfTheRenderersTransform)
{
    ObjectModelTests::EnsureObjectModelStarted();
    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    GameObject& plain = CreateGameObject("plain", "Transform", nullptr);
    EXPECT_FALSE(GetRendererBoundsInLocalSpace(plain, box));
    EXPECT_EQ(Vector3f(0, 0, 0), box.GetCenter());
    EXPECT_EQ(Vector3f(0, 0, 0), box.GetExtent());

    GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
    box = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_FALSE(GetRendererBoundsInLocalSpace(go, box));  // no sprite: no bounds
    EXPECT_EQ(Vector3f(0, 0, 0), box.GetExtent());

    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    // 200 by 100 at 100 per unit is 2 by 1 units. With the pivot at (0, 0) the box runs to (2, 1):
    // centre (1, 0.5), extent (1, 0.5).
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0, 0), 100);
    go.QueryComponent<SpriteRenderer>()->SetSprite(sprite);
    Transform* t = go.QueryTransform();
    t->SetParent(plain.QueryTransform(), false);
    // Uneven, mirrored scale above a rotated child would inflate a box converted back from world
    // bounds.
    plain.QueryTransform()->SetLocalScale(Vector3f(3, -2, 1));
    t->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.7f));
    t->SetLocalPosition(Vector3f(5, 6, 7));
    ASSERT_TRUE(GetRendererBoundsInLocalSpace(go, box));
    EXPECT_NEAR(1.0f, box.GetCenter().x, 1e-4f);
    EXPECT_NEAR(0.5f, box.GetCenter().y, 1e-4f);
    EXPECT_NEAR(1.0f, box.GetExtent().x, 1e-4f);
    EXPECT_NEAR(0.5f, box.GetExtent().y, 1e-4f);

    DestroyObjectHighLevel(&plain);
    Object::DestroyObject(sprite);
}
