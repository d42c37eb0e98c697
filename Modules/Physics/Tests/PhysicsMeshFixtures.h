// Meshes for the 3D physics tests: a box and a flat floor built in code, destroyed after the test.
#pragma once

#include <string>
#include <vector>

#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Testing/LogCapture.h"

namespace PhysicsTests
{
    // Whether a logged message holds the text.
    inline bool Mentions(const LogCapture& log, const char* text)
    {
        for (const std::string& message : log.Messages())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    class PhysicsMeshTest : public PhysicsTest
    {
    protected:
        void TearDown() override
        {
            DestroyRoots();
            for (int32_t id : m_Meshes)
                if (Mesh* mesh = PPtr<Mesh>::FromInstanceID(id))
                    Object::DestroyObject(mesh);
            m_Meshes.clear();
            PhysicsTest::TearDown();
        }
        void Track(Mesh& mesh) { m_Meshes.push_back(mesh.GetInstanceID()); }
        // A closed box of the half size about the origin: 8 vertices, 12 triangles.
        Mesh& BoxMesh(float half)
        {
            Mesh& mesh = *Produce<Mesh>();
            Track(mesh);
            const Vector3f points[8] = {{-half, -half, -half}, {half, -half, -half}, {half, half, -half},
                {-half, half, -half}, {-half, -half, half}, {half, -half, half}, {half, half, half},
                {-half, half, half}};
            const int32_t triangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4,
                7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
            mesh.SetVertices(points, 8);
            mesh.SetTriangles(triangles, 36);
            return mesh;
        }
        // A floor in the XZ plane, facing up, of the half size.
        Mesh& FloorMesh(float half)
        {
            Mesh& mesh = *Produce<Mesh>();
            Track(mesh);
            const Vector3f points[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
            const int32_t triangles[6] = {0, 2, 1, 0, 3, 2};
            mesh.SetVertices(points, 4);
            mesh.SetTriangles(triangles, 6);
            return mesh;
        }

    private:
        std::vector<int32_t> m_Meshes;
    };
}
