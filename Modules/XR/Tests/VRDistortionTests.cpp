// The distortion pass's meshes from a provider's grid: sizes, where each eye's vertices and texture
// coordinates land, the combined double-wide mesh and rebuilding when the provider says so.
#include <gtest/gtest.h>

#include <algorithm>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/VR/VRDeviceData.h"
#include "Modules/XR/VR/VRDistortion.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Counts provider calls. A build asks the provider once per eye, so 2 means one build and 4
    // means one rebuild; joining the eyes into the combined mesh adds no call. SetUp resets both
    // globals, since plain callback functions cannot reach the fixture's members.
    int g_MeshCalls = 0;
    bool g_Changed = false;

    // A regular grid: position = texture coordinate = (column, row) / (size - 1).
    bool RegularGrid(int32_t, int32_t w, int32_t h, float* positions, float* uvs, int32_t* indices)
    {
        // Both sizes must be at least 2, because the divisors below are w - 1 and h - 1.
        ++g_MeshCalls;
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j)
            {
                const int32_t k = i * w + j;
                positions[k * 2] = uvs[k * 2] = float(j) / float(w - 1);
                positions[k * 2 + 1] = uvs[k * 2 + 1] = float(i) / float(h - 1);
            }
        int32_t* out = indices;
        for (int32_t i = 1; i < h; ++i)
            for (int32_t j = 1; j < w; ++j)
            {
                const int32_t k = i * w + j;
                // Two triangles of the cell whose last corner is vertex k. With w = 2 the single
                // cell has k = 3 and gives 3, 1, 0 and 0, 2, 3.
                const int32_t cell[6] = {k, k - w, k - w - 1, k - w - 1, k - 1, k};
                out = std::copy(cell, cell + 6, out);
            }
        return true;
    }

    bool Changed(void* material, void*)
    {
        // The material must already exist when the provider is asked, so the pass has to make it
        // before this call.
        EXPECT_NE(material, nullptr);
        return g_Changed;
    }

    // Zeroing the description leaves the grid size at 0 and the change callback null. A test then
    // sets just the fields it is about, before its first Prepare call.
    struct VRDistortionTest : ::testing::Test
    {
        void SetUp() override
        {
            Physics2DTests::EnsureEngineStarted();
            memset(&data, 0, sizeof(data));
            data.getDistortionMesh = &RegularGrid;
            g_MeshCalls = 0;
            g_Changed = false;
        }
        VRDeviceData data;
        VRDistortion distortion;
    };

    // Goes by instance ID instead of pointer, so a test can ask about an object that may have been
    // destroyed; such an ID gives null.
    Object* Lookup(int32_t id)
    {
        return PPtr<Object>::FromInstanceID(id);
    }

    // Smallest x over the texture coordinates or the positions. An empty mesh returns the starting
    // 1e9, which fails the comparisons instead of passing as 0.
    float MinX(const Mesh& mesh, bool uv)
    {
        float low = 1e9f;
        for (uint32_t i = 0; i < mesh.GetVertexCount(); ++i)
            low = std::min(low, uv ? mesh.GetUVs(0)[i].x : mesh.GetPositions()[i].x);
        return low;
    }
    float MaxX(const Mesh& mesh, bool uv)
    {
        float high = -1e9f;
        for (uint32_t i = 0; i < mesh.GetVertexCount(); ++i)
            high = std::max(high, uv ? mesh.GetUVs(0)[i].x : mesh.GetPositions()[i].x);
        return high;
    }
}

TEST_F(VRDistortionTest, GridSizeZeroBuildsFortyByFortyPerEyeWithEachEyeInItsHalf)
{
    distortion.PrepareEyeMeshes(data);
    ASSERT_NE(distortion.GetEyeMesh(0), nullptr);
    ASSERT_NE(distortion.GetEyeMesh(1), nullptr);
    EXPECT_NE(distortion.GetMaterialID(), 0);
    for (int eye = 0; eye < 2; ++eye)
    {
        const Mesh& mesh = *distortion.GetEyeMesh(eye);
        EXPECT_STREQ(mesh.GetName(), "DistortMesh");
        EXPECT_EQ(mesh.GetVertexCount(), 1600u);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        ASSERT_TRUE(mesh.GetIndices(0, indices, false));
        // 39 x 39 cells with 6 indices each make 9126.
        EXPECT_EQ(indices.size(), 9126u);
        // Positions are squeezed to half width and moved by the eye: the right eye's last column,
        // 39 / 39 = 1, lands at 0.5 + 0.5 = 1.
        EXPECT_FLOAT_EQ(MinX(mesh, false), eye * 0.5f);
        EXPECT_FLOAT_EQ(MaxX(mesh, false), eye * 0.5f + 0.5f);
        EXPECT_FLOAT_EQ(MinX(mesh, true), 0.0f) << "separate textures keep the whole texture";
        EXPECT_FLOAT_EQ(MaxX(mesh, true), 1.0f);
    }
    // Without a change callback the meshes are built once.
    distortion.PrepareEyeMeshes(data);
    EXPECT_EQ(g_MeshCalls, 2);
}

TEST_F(VRDistortionTest, CombinedMeshPutsTheRightEyeIntoTheRightHalfOfTheTexture)
{
    // The smallest grid that has a cell, which keeps the expected index list short enough to write
    // out.
    data.distortionGridWidth = 2;
    data.distortionGridHeight = 2;
    distortion.PrepareCombinedMesh(data);
    const Mesh* left = distortion.GetEyeMesh(0);
    const Mesh* right = distortion.GetEyeMesh(1);
    const Mesh* combined = distortion.GetCombinedMesh();
    ASSERT_TRUE(left != nullptr && right != nullptr && combined != nullptr);
    // Both eyes share one double-wide texture here, so the eye meshes themselves carry halved
    // texture coordinates, unlike those from PrepareEyeMeshes, which span 0 to 1.
    EXPECT_FLOAT_EQ(MinX(*left, true), 0.0f);
    EXPECT_FLOAT_EQ(MaxX(*left, true), 0.5f);
    EXPECT_FLOAT_EQ(MinX(*right, true), 0.5f);
    EXPECT_FLOAT_EQ(MaxX(*right, true), 1.0f);
    EXPECT_EQ(combined->GetVertexCount(), 8u);
    EXPECT_STREQ(left->GetName(), "DistortMesh");
    EXPECT_STREQ(combined->GetName(), "");
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    ASSERT_TRUE(combined->GetIndices(0, indices, false));
    // The left eye's cell comes first. The right eye's has the same corners moved past the left
    // eye's 4 vertices: 3, 1, 0 becomes 7, 5, 4.
    const uint32_t expected[12] = {3, 1, 0, 0, 2, 3, 7, 5, 4, 4, 6, 7};
    ASSERT_EQ(indices.size(), 12u);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), expected));
}

TEST_F(VRDistortionTest, AChangedDistortionRebuildsTheMeshesOnTheNextPrepare)
{
    data.hasDistortionChanged = &Changed;
    distortion.PrepareCombinedMesh(data);
    // The IDs are taken before the rebuild, because pointers to the old meshes could no longer be
    // used after it. Looking them up later proves the old meshes were destroyed, not merely
    // replaced.
    const int32_t before[3] = {distortion.GetEyeMesh(0)->GetInstanceID(), distortion.GetEyeMesh(1)->GetInstanceID(),
        distortion.GetCombinedMesh()->GetInstanceID()};
    distortion.PrepareCombinedMesh(data);
    EXPECT_EQ(g_MeshCalls, 2) << "unchanged: kept";
    g_Changed = true;
    distortion.PrepareCombinedMesh(data);
    EXPECT_EQ(g_MeshCalls, 4);
    EXPECT_EQ(Lookup(before[0]), nullptr);
    EXPECT_EQ(Lookup(before[1]), nullptr);
    EXPECT_EQ(Lookup(before[2]), nullptr);
    EXPECT_NE(distortion.GetCombinedMesh(), nullptr);

    // A material destroyed behind the pass's back is made again.
    const int32_t material = distortion.GetMaterialID();
    Object::DestroyObject(Lookup(material));
    // With the distortion unchanged again, the new material cannot be a side effect of a mesh
    // rebuild.
    g_Changed = false;
    distortion.PrepareEyeMeshes(data);
    EXPECT_NE(distortion.GetMaterialID(), material);
    EXPECT_NE(Lookup(distortion.GetMaterialID()), nullptr);

    distortion.Release();
    EXPECT_EQ(distortion.GetEyeMesh(0), nullptr);
    EXPECT_EQ(distortion.GetCombinedMesh(), nullptr);
    EXPECT_EQ(distortion.GetMaterialID(), 0);
}

TEST_F(VRDistortionTest, IndicesOutsideTheGridLeaveTheMeshWithoutTriangles)
{
    data.distortionGridWidth = 3;
    data.distortionGridHeight = 3;
    // A 3 x 3 grid has vertices 0 to 8, so 9 is the first index outside it. The callback still
    // returns true: the pass has to find the bad index itself, and it drops the triangles while
    // keeping the 9 vertices.
    data.getDistortionMesh = [](int32_t, int32_t, int32_t, float*, float*, int32_t* indices) {
        indices[5] = 9;
        return true;
    };
    distortion.PrepareEyeMeshes(data);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    ASSERT_TRUE(distortion.GetEyeMesh(0)->GetIndices(0, indices, false));
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(distortion.GetEyeMesh(0)->GetVertexCount(), 9u);
}

// The distortion shader found once may be destroyed later: a material made again takes the shader that
// exists then.
TEST_F(VRDistortionTest, AMaterialMadeAgainTakesTheShaderThatExistsThen)
{
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderVRDistortion);
    Shader* first = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    distortion.PrepareEyeMeshes(data);
    Material* material = dynamic_cast<Material*>(Lookup(distortion.GetMaterialID()));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), first);

    // Loaded while the first shader is still alive, so a valid replacement exists once the first
    // is destroyed.
    Shader* second = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    Object::DestroyObject(material);
    Object::DestroyObject(first);
    // The old material pointer is dead from here on, so the material is looked up again through
    // its new ID.
    distortion.PrepareEyeMeshes(data);
    material = dynamic_cast<Material*>(Lookup(distortion.GetMaterialID()));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), second);
    // Releases the pass, and its material with it, before the shader that the material uses is
    // destroyed.
    distortion.Release();
    Object::DestroyObject(second);
}
