// Mesh particles from meshes whose channels are stored in other formats than the writer's floats
// (half positions, normals and UVs, as a stored mesh may keep them): read converted.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Tests/ParticleMeshParticleTestSupport.h"

using namespace ParticleMeshParticleTests;

// The fixture's triangle has vertices (0,0,0), (1,0,0) and (0,1,0), and its particles have size 2
// with centres (5,0,0) and (0,5,0).
TEST_F(ParticleMeshRendererTest, ChannelsStoredAsHalfFloatsAreReadConverted)
{
    MeshParticleFixture f(m_Assets);
    ChannelFormats formats = kDefaultChannelFormats;
    // Four components although a position has three: the reader must not take the fourth for part
    // of the next value.
    formats.channels[kVertexPosition] = {kVertexFormatFloat16, 4};
    formats.channels[kVertexNormal] = {kVertexFormatFloat16, 4};
    formats.channels[kVertexTexCoord0] = {kVertexFormatFloat16, 2};
    const uint32_t mask = (1u << kVertexPosition) | (1u << kVertexNormal) | (1u << kVertexColor) |
        (1u << kVertexTexCoord0);
    // The triangle's data converts to the halves.
    f.mesh->ResizeVertices(3, mask, formats);
    const VertexData& stored = f.mesh->GetVertexData();
    // Guards the premise: were the mesh to keep floats, the rest would pass without converting
    // anything.
    ASSERT_EQ(kVertexFormatFloat16, stored.GetChannel(kVertexPosition).format);
    ASSERT_EQ(kVertexFormatFloat16, stored.GetChannel(kVertexNormal).format);
    ASSERT_EQ(kVertexFormatFloat16, stored.GetChannel(kVertexTexCoord0).format);

    const std::vector<MeshParticleVertex> v = f.Generate();
    ExpectAt(v[0], Vector3f(5, 0, 0));
    ExpectAt(v[1], Vector3f(7, 0, 0));
    ExpectAt(v[2], Vector3f(5, 2, 0));
    // Index 4 is the second particle's second vertex: (0,5,0) + 2 x (1,0,0).
    ExpectAt(v[4], Vector3f(2, 5, 0));
    for (int k = 0; k < 3; ++k)
        ExpectNormal(v[k], Vector3f(0, 0, 1));
    EXPECT_EQ(1.0f, v[1].uv[0]);
    EXPECT_EQ(0.0f, v[1].uv[1]);
    EXPECT_EQ(1.0f, v[2].uv[1]);
    // 129 x 192 = 24768, and the shift drops the fraction of 96.75, giving 96.
    EXPECT_EQ((129u * 0xC0u) >> 8, v[2].color[0]);
}

TEST_F(ParticleMeshRendererTest, AMeshWithoutPositionsPutsItsVerticesAtTheParticleCentre)
{
    MeshParticleFixture f(m_Assets);
    f.mesh->ResizeVertices(3, (1u << kVertexNormal) | (1u << kVertexColor) | (1u << kVertexTexCoord0));
    ASSERT_FALSE(f.mesh->GetVertexData().HasChannel(kVertexPosition));
    // The vertices still count without positions, so three are written per particle.
    ASSERT_EQ(3u, f.mesh->GetVertexCount());
    const std::vector<MeshParticleVertex> v = f.Generate();
    for (int k = 0; k < 3; ++k)
    {
        ExpectAt(v[k], Vector3f(5, 0, 0));
        ExpectAt(v[3 + k], Vector3f(0, 5, 0));
    }
}
