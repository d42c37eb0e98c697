// What the 3D physics components bring along when added to a game object.
#include <gtest/gtest.h>

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/Tests/ComponentRequirementTestSupport.h"

using namespace ComponentRequirementTests;

// A Rigidbody is expected only where it is the type being added, so no collider, nor the
// CharacterController, may pull one in.
TEST(PhysicsRequirementsTest, BodiesAndCollidersBringATransform)
{
    // Runs before the table below, whose TypeOf lookups are evaluated as arguments of the next
    // call.
    Physics2DTests::EnsureEngineStarted();
    ExpectAddingBringsRequiredComponents({
        {TypeOf<Rigidbody>(), {"Transform", "Rigidbody"}},
        {TypeOf<BoxCollider>(), {"Transform", "BoxCollider"}},
        {TypeOf<SphereCollider>(), {"Transform", "SphereCollider"}},
        {TypeOf<CapsuleCollider>(), {"Transform", "CapsuleCollider"}},
        {TypeOf<MeshCollider>(), {"Transform", "MeshCollider"}},
        {TypeOf<CharacterController>(), {"Transform", "CharacterController"}},
    });
}
