// A mesh whose vertices live in a resource file cooks the collision meshes its usage flags ask for
// as its upload completes, so a mesh collider over it is hit by a raycast although the mesh keeps no
// vertices of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"
#include "Modules/Physics/Tests/PhysicsSceneFileFixture.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StreamedMeshWriter.h"

using namespace PhysicsTests;

namespace
{
    class StreamedMeshCollisionConcurrent : public PhysicsSceneFileTest
    {
    protected:
        void SetUp() override
        {
            PhysicsSceneFileTest::SetUp();
            m_CreatedManager = GetAsyncReadManager() == nullptr;
            if (m_CreatedManager)
                CreateAsyncReadManager();
        }
        void TearDown() override
        {
            if (m_CreatedManager)
                DestroyAsyncReadManager();
            PhysicsSceneFileTest::TearDown();
        }

        // The floor streamed into a resource file of its own, read back and awoken as a load does.
        Mesh& LoadStreamedFloor(const char* name, int32_t usageFlags)
        {
            Mesh& source = FloorMesh(5.0f);
            source.SetMeshUsageFlags(usageFlags);
            const std::string resourcePath = m_Folder / (std::string(name) + ".resS");
            std::vector<uint8_t> resource;
            SerializedFileWriter writer;
            AddStreamedMesh(writer, source, 1, resourcePath.c_str(), resource);
            FILE* f = std::fopen(resourcePath.c_str(), "wb");
            EXPECT_NE(nullptr, f);
            if (f != nullptr)
            {
                std::fwrite(resource.data(), 1, resource.size(), f);
                std::fclose(f);
            }
            const std::vector<uint8_t> assets = writer.Write();
            SerializedFile* file = new SerializedFile();
            EXPECT_EQ(0, file->InitializeReadFromMemory("floor.assets", assets.data(), assets.size(), 0));
            Mesh& mesh = *Produce<Mesh>();
            Track(mesh);
            file->ReadObject(1, 1, true, nullptr, nullptr, mesh);
            file->Release();
            EXPECT_TRUE(mesh.IsVertexDataStreamed());
            mesh.AwakeFromLoadThreaded();
            mesh.AwakeFromLoad(0);
            return mesh;
        }

        bool HitsFloorBelow(Mesh& mesh, const char* name)
        {
            GameObject& floor = NewObject(name);
            Add<MeshCollider>(floor).SetSharedMesh(&mesh);
            Wake(floor);
            RaycastHit hit;
            return Manager().GetPhysicsQuery().Raycast(0, Ray(Vector3f(1, 10, 1), Vector3f(0, -1, 0)), 100.0f, hit, ~0u,
                0);
        }

        bool m_CreatedManager = false;
    };
}

TEST_F(StreamedMeshCollisionConcurrent, AStreamedMeshCooksWhatItsUsageFlagsAskForOnceLoaded)
{
    Mesh& cooked = LoadStreamedFloor("cooked", CollisionMeshData::kPrecookTriangles);
    EXPECT_EQ(0u, cooked.GetVertexCount()) << "no vertices kept";
    EXPECT_NE(nullptr, cooked.GetCollisionMeshData().PeekTriangleMesh());
    EXPECT_EQ(nullptr, cooked.GetCollisionMeshData().PeekConvexMesh());
    EXPECT_TRUE(HitsFloorBelow(cooked, "cooked floor"));

    // Without the flag nothing is cooked, and the collider has no vertices to cook from.
    Mesh& plain = LoadStreamedFloor("plain", 0);
    EXPECT_EQ(nullptr, plain.GetCollisionMeshData().PeekTriangleMesh());
    DestroyRoots();
    EXPECT_FALSE(HitsFloorBelow(plain, "plain floor"));
}
