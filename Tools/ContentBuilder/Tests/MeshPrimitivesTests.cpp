// The built-in resource meshes: the volumes the deferred loops draw, each named after its resource, its triangles
// facing out, the sphere volumes holding the whole unit sphere and the pyramid the cone its spot light scales it to;
// and the primitives, at their sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/MeshPrimitives.h"

namespace
{
    Mesh* NewMesh()
    {
        return static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    struct VolumeCase
    {
        const char* name;
        size_t triangles;
        Vector3f inside;
        // The least and the most distance of a face's plane from the inside point.
        float nearestFace;
        float farthestFace;
    };

    const VolumeCase kVolumes[] = {
        {"Cube.fbx", 12, Vector3f(0, 0, 0), 0.5f, 0.5f},
        {"icosahedron.fbx", 20, Vector3f(0, 0, 0), 1.0f, 1.0f},
        {"icosphere.fbx", 320, Vector3f(0, 0, 0), 1.0f, 1.1f},
        {"pyramid.fbx", 6, Vector3f(0, 0, 0.75f), 0.25f, 0.6f},
    };
}

TEST(MeshPrimitivesTest, TheDeferredVolumesFaceOutAndHoldWhatTheyBound)
{
    StartObjectModelForContent();
    for (const VolumeCase& c : kVolumes)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MeshPrimitives::IsBuiltinMesh(c.name));
        Mesh* mesh = NewMesh();
        ASSERT_TRUE(MeshPrimitives::FillBuiltin(*mesh, c.name));
        EXPECT_EQ(std::string(c.name), mesh->GetName());
        const dynamic_array<Vector3f> positions = mesh->GetPositions();
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        ASSERT_TRUE(mesh->GetTriangles(triangles, 0, true));
        ASSERT_EQ(c.triangles * 3, triangles.size());
        float nearest = 1e9f, farthest = 0.0f;
        for (size_t i = 0; i < triangles.size(); i += 3)
        {
            const Vector3f& a = positions[triangles[i]];
            const Vector3f normal = Normalize(Cross(positions[triangles[i + 1]] - a, positions[triangles[i + 2]] - a));
            // Clockwise seen from outside: the winding's normal points away from the inside.
            const float distance = Dot(normal, a - c.inside);
            EXPECT_GT(distance, 0.0f) << "triangle " << i / 3;
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
            // The pyramid holds the cone of 45 degrees its spot light is scaled from, up to its base.
            if (std::string(c.name) == "pyramid.fbx")
                for (int step = 0; step < 16; ++step)
                {
                    const float angle = 0.3926991f * float(step);
                    EXPECT_LE(Dot(normal, Vector3f(std::cos(angle), std::sin(angle), 1.0f) - a), 1e-5f);
                }
        }
        EXPECT_GE(nearest, c.nearestFace - 1e-5f);
        EXPECT_LE(farthest, c.farthestFace + 1e-5f);
        Object::DestroyObject(mesh);
    }
    // A name the player's table does not have is not one of them.
    EXPECT_FALSE(MeshPrimitives::IsBuiltinMesh("New-Quad.fbx"));
    Mesh* other = NewMesh();
    EXPECT_FALSE(MeshPrimitives::FillBuiltin(*other, "New-Quad.fbx"));
    EXPECT_EQ(0u, other->GetVertexCount());
    Object::DestroyObject(other);
}

// The primitives scripts ask for by name: their extents, under both names, facing out where they are closed.
TEST(MeshPrimitivesTest, TheBuiltinPrimitivesHaveTheirSizes)
{
    StartObjectModelForContent();
    const struct
    {
        const char* name;
        Vector3f extents;
        bool closed;
    } cases[] = {
        {"Sphere.fbx", Vector3f(0.5f, 0.5f, 0.5f), true},
        {"New-Sphere.fbx", Vector3f(0.5f, 0.5f, 0.5f), true},
        {"Capsule.fbx", Vector3f(0.5f, 1.0f, 0.5f), true},
        {"New-Capsule.fbx", Vector3f(0.5f, 1.0f, 0.5f), true},
        {"Cylinder.fbx", Vector3f(0.5f, 1.0f, 0.5f), true},
        {"New-Cylinder.fbx", Vector3f(0.5f, 1.0f, 0.5f), true},
        {"Plane.fbx", Vector3f(0.5f, 0.0f, 0.5f), false},
        {"New-Plane.fbx", Vector3f(0.5f, 0.0f, 0.5f), false},
        {"Quad.fbx", Vector3f(0.5f, 0.5f, 0.0f), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewMesh();
        ASSERT_TRUE(MeshPrimitives::FillBuiltin(*mesh, c.name));
        EXPECT_EQ(std::string(c.name), mesh->GetName());
        const Vector3f extents = mesh->GetBounds().GetExtent();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(c.extents[axis], extents[axis], 1e-4f) << axis;
        const dynamic_array<Vector3f> positions = mesh->GetPositions();
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        ASSERT_TRUE(mesh->GetTriangles(triangles, 0, true));
        ASSERT_FALSE(triangles.empty());
        for (size_t i = 0; c.closed && i < triangles.size(); i += 3)
        {
            const Vector3f& a = positions[triangles[i]];
            const Vector3f winding = Cross(positions[triangles[i + 1]] - a, positions[triangles[i + 2]] - a);
            // Degenerate slivers at the poles have no side.
            if (Magnitude(winding) > 1e-6f)
            {
                EXPECT_GT(Dot(winding, a + positions[triangles[i + 1]] + positions[triangles[i + 2]]), 0.0f)
                    << "triangle " << i / 3;
            }
        }
        Object::DestroyObject(mesh);
    }
}
