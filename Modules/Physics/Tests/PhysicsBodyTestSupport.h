// The 3D physics body tests' fixture: a scene without gravity, a 2 kg ball, and vector comparisons.
#pragma once

#include <cmath>
#include <string>

#include "Modules/Physics/Tests/PhysicsTestSupport.h"

namespace PhysicsTests
{
    class PhysicsBodyTest : public PhysicsTest
    {
    protected:
        void SetUp() override
        {
            PhysicsTest::SetUp();
            Manager().SetGravity(Vector3f(0, 0, 0));
        }
        // A 2 kg ball far from everything else.
        Rigidbody& Ball(Vector3f position = Vector3f(0, 0, 0))
        {
            GameObject& go = NewObject("ball", nullptr, position);
            AddSphere(go, 0.5f);
            Rigidbody& body = Add<Rigidbody>(go);
            body.SetMass(2.0f);
            Wake(go);
            return body;
        }
        static bool Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
        {
            return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
                std::fabs(a.z - b.z) <= tolerance;
        }
        static std::string Text(const Vector3f& v)
        {
            return std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z);
        }
    };
}
