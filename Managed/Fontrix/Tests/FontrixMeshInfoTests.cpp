// The per-material quad buffers of a text: creation and its caps, the index patterns, growth that
// sets up only new quads, shrinking that keeps the mesh valid, clearing, sorting and swapping.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/Fontrix/FontrixMeshInfo.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"

using namespace UiEventTests;
using Fontrix::FNX_MeshInfo;
using LudexEngine::Vector3;

namespace
{
    // Drives one record of quad buffers through creation, resizing, sorting and zeroing, and
    // compares its arrays with the mesh behind them. NewInfo supplies the record, Create has to
    // fill it before the other calls have buffers to work on, and Indices reads back what the mesh
    // itself holds. Apart from the sorting test, a run must also leave the log empty.
    class FontrixMeshInfoTest : public UiEventTest
    {
    protected:
        // The record lives in a managed array, where the collector sees its references.
        FNX_MeshInfo& NewInfo()
        {
            // The returned reference points into this array, so a second call replaces the storage
            // behind the first one.
            m_Infos = ostrel::Array<FNX_MeshInfo>::New(1);
            return (*m_Infos)[0];
        }
        // A message of any level counts here, not just an error.
        bool LoggedErrors() const { return !m_Log.Messages().empty(); }
        ostrel::Ref<ostrel::Array<FNX_MeshInfo>> m_Infos;
    };

    std::vector<int32_t> Indices(LudexEngine::Mesh* mesh)
    {
        auto* indices = mesh->GetIndices(0);
        return std::vector<int32_t>(indices->Data(), indices->Data() + indices->Length());
    }
}

TEST_F(FontrixMeshInfoTest, CreateCapsTheQuadsAndWritesTheIndexPatterns)
{
    FNX_MeshInfo& info = NewInfo();
    // 20,000 quads would take 80,000 vertices; the cap of 16,383 gives 65,532, which 16-bit
    // indices can still address.
    info.Create(nullptr, 20000);
    EXPECT_EQ(65532, info.vertices->Length());
    EXPECT_EQ(16383 * 6, info.triangles->Length());
    EXPECT_EQ(65532, info.mesh->get_vertexCount());

    // A volumetric quad takes 8 vertices and 36 indices, so the cap drops to 8,191: 65,528
    // vertices and 294,876 indices.
    info.Create(info.mesh, 8191 + 5, true);
    EXPECT_EQ(65528, info.vertices->Length());
    EXPECT_EQ(294876, info.triangles->Length());

    info.Create(info.mesh, 2);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), Indices(info.mesh));
    // vertexCount tells how many vertices are written, not the capacity, so it is 0 although the
    // arrays hold 8.
    EXPECT_EQ(0, info.vertexCount);
    EXPECT_EQ(255, (*info.colors)[7].a);
    EXPECT_EQ(-1.0f, (*info.normals)[7].z);
    EXPECT_EQ(-1.0f, (*info.tangents)[7].x);

    info.Create(info.mesh, 1, true);
    // Six faces of two triangles each over one box of 8 vertices, front face 0 to 3 first.
    const std::vector<int32_t> volumetric = {0, 1, 2, 2, 3, 0, 4, 5, 1, 1, 0, 4, 3, 2, 6, 6, 7, 3, 1, 5, 6, 6, 2, 1, 4,
        0, 3, 3, 7, 4, 7, 6, 5, 5, 4, 7};
    EXPECT_EQ(volumetric, Indices(info.mesh));
    EXPECT_FALSE(LoggedErrors());
}

TEST_F(FontrixMeshInfoTest, ResizingSetsUpOnlyNewQuadsAndShrinksWithoutStrayIndices)
{
    FNX_MeshInfo& info = NewInfo();
    info.Create(nullptr, 4);
    (*info.normals)[0] = Vector3{1, 2, 3};
    (*info.vertices)[15] = Vector3{9, 9, 9};
    // Quad 0 and vertex 15, the last of the old quads, carry marks that a full rewrite would
    // erase.
    info.ResizeBuffers(8);
    EXPECT_EQ(32, info.vertices->Length());
    EXPECT_EQ(2.0f, (*info.normals)[0].y);  // kept
    EXPECT_EQ(9.0f, (*info.vertices)[15].x);
    EXPECT_EQ(-1.0f, (*info.normals)[31].z);
    EXPECT_EQ(28, (*info.triangles)[42]);  // quad 7: 28, 29, 30, 30, 31, 28
    EXPECT_EQ(48u, Indices(info.mesh).size());

    // Indices up to 31 would point past the 16 vertices left, so both must shrink together; the
    // empty log shows the mesh accepted it.
    info.ResizeBuffers(4);
    EXPECT_EQ(16, info.mesh->get_vertexCount());
    EXPECT_EQ(24u, Indices(info.mesh).size());
    EXPECT_FALSE(LoggedErrors());
}

TEST_F(FontrixMeshInfoTest, ClearingZeroingSortingAndSwapping)
{
    FNX_MeshInfo& info = NewInfo();
    info.Create(nullptr, 4);
    // Each x is its own vertex number, so quad q starts with 4q and its origin stays readable
    // after a swap.
    for (int32_t v = 0; v < 16; ++v)
    {
        (*info.vertices)[v] = Vector3{float(v), 0, 0};
        (*info.uv0)[v] = LudexEngine::Vector2{float(v), 0};
    }
    info.vertexCount = 12;  // three quads written
    info.SortQuads(1);
    EXPECT_EQ(8.0f, (*info.vertices)[0].x);
    EXPECT_EQ(4.0f, (*info.vertices)[4].x);  // the middle quad stays
    EXPECT_EQ(0.0f, (*info.uv0)[8].x);
    EXPECT_EQ(-1.0f, (*info.normals)[0].z);  // normals are not swapped
    // Order 0 leaves the quads as they are, so the earlier reversal is still in place.
    info.SortQuads(0);
    EXPECT_EQ(8.0f, (*info.vertices)[0].x);

    info.vertexCount = 16;
    // The quads now start with 8, 4, 0 and 12; reversing them gives 12, 0, 4 and 8.
    info.SortQuads(1);  // four quads: 0 with 3, 1 with 2
    EXPECT_EQ(12.0f, (*info.vertices)[0].x);
    EXPECT_EQ(0.0f, (*info.vertices)[4].x);
    EXPECT_EQ(4.0f, (*info.vertices)[8].x);

    info.ZeroVerticesFrom();  // nothing past the written vertices
    EXPECT_EQ(12.0f, (*info.vertices)[0].x);
    info.ZeroVerticesFrom(4, true);
    EXPECT_EQ(0.0f, (*info.vertices)[4].x);
    EXPECT_EQ(0.0f, (*info.mesh->get_vertices())[15].x);
    EXPECT_EQ(12.0f, (*info.vertices)[0].x);
    info.ClearVertices(true);
    EXPECT_EQ(0, info.vertexCount);
    EXPECT_EQ(0.0f, (*info.vertices)[0].x);

    EXPECT_FALSE(Fontrix::FNX_MathUtilities::Approximately(1.0f, 1.0001f));
    EXPECT_TRUE(Fontrix::FNX_MathUtilities::Approximately(1.0f, 1.00005f));
}

TEST_F(FontrixMeshInfoTest, CreateOverADestroyedMeshMakesANewOne)
{
    FNX_MeshInfo& info = NewInfo();
    auto* gone = ostrel::New<LudexEngine::Mesh>();
    // The managed object outlives its engine mesh, so a plain null test in Create would not notice
    // that it is gone.
    LudexEngine::Object::DestroyImmediate(gone);
    info.Create(gone, 2);
    ASSERT_TRUE(LudexEngine::Object::op_Implicit(info.mesh.Get()));
    EXPECT_NE(gone, info.mesh.Get());
    EXPECT_EQ(8, info.mesh->get_vertexCount());
    EXPECT_FALSE(LoggedErrors());
}
