// What the particle components bring along when added to a game object.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/Tests/ComponentRequirementTestSupport.h"
#include "Runtime/Transform/Transform.h"

using namespace ComponentRequirementTests;

TEST(ParticleSystemRequirementsTest, SystemsAndRenderersBringATransform)
{
    Physics2DTests::EnsureEngineStarted();
    ExpectAddingBringsRequiredComponents({
        // A system adds its renderer itself.
        {TypeOf<ParticleSystem>(), {"Transform", "ParticleSystem", "ParticleSystemRenderer"}},
        {TypeOf<ParticleSystemRenderer>(), {"Transform", "ParticleSystemRenderer"}},
    });
    // The renderer's own declaration repeats what every renderer requires; the system's is its own.
    const ComponentClassSet& required = ComponentRequirement::GetRequiredComponents(TypeOf<ParticleSystem>());
    ASSERT_EQ(1u, required.size());
    EXPECT_EQ(TypeOf<Transform>(), required[0]);
}
