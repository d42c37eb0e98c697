// Blend shape frame weights from channel weights, and their deltas added to four chosen vertices.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"

namespace
{
    // Channel 0: one frame (full weight 100). Channel 1: two frames (50, 100). Channel 2: three frames
    // (10, 20, 40). Frame k moves vertex k + 1 by (k + 1, 0, 0) with normal delta (0, 0, 1).
    BlendShapeData MakeShapes()
    {
        BlendShapeData data(kMemTempAlloc);
        const float full[] = {100, 50, 100, 10, 20, 40};
        for (uint32_t k = 0; k < 6; ++k)
        {
            BlendShapeVertex delta;
            delta.index = k + 1;
            delta.vertex = Vector3f(float(k + 1), 0, 0);
            delta.normal = Vector3f(0, 0, 1);
            data.vertices.push_back(delta);
            MeshBlendShape shape;
            shape.firstVertex = k;
            shape.vertexCount = 1;
            shape.hasNormals = true;
            data.shapes.push_back(shape);
            data.fullWeights.push_back(full[k]);
        }
        const int32_t channels[][2] = {{0, 1}, {1, 2}, {3, 3}};
        for (const auto& c : channels)
        {
            MeshBlendShapeChannel channel;
            channel.frameIndex = c[0];
            channel.frameCount = c[1];
            data.channels.push_back(channel);
        }
        return data;
    }

    std::vector<std::pair<int32_t, float>> FrameWeights(const BlendShapeData& data, std::vector<float> weights,
        float low = 0.0f, float high = 1.0f)
    {
        dynamic_array<BlendShapeFrameWeight> out(kMemTempAlloc);
        ComputeBlendShapeFrameWeights(out, data, uint32_t(weights.size()), weights.data(), low, high);
        std::vector<std::pair<int32_t, float>> pairs;
        for (const BlendShapeFrameWeight& f : out)
            pairs.emplace_back(f.frameIndex, f.weight);
        return pairs;
    }
    typedef std::vector<std::pair<int32_t, float>> Pairs;
}

TEST(BlendShapeSampling, ChannelWeightsBecomeFrameWeights)
{
    const BlendShapeData data = MakeShapes();
    struct Case
    {
        std::vector<float> weights;
        Pairs frames;
    };
    const Case cases[] = {
        {{50}, {{0, 0.5f}}},
        {{0}, {}},
        {{-20}, {}},           // raised to the low limit 0
        {{250}, {{0, 1.0f}}},  // clamped to the high limit
        {{0, 75}, {{1, 0.5f}, {2, 0.5f}}},
        {{0, 100}, {{2, 1.0f}}},
        {{0, 25}, {{1, 0.5f}}},  // below the first frame
        {{0, 0, 15}, {{3, 0.5f}, {4, 0.5f}}},
        {{0, 0, 30}, {{4, 0.5f}, {5, 0.5f}}},
        {{0, 0, 80}, {{5, 1.0f}}},  // past the last frame: t = 3, limited to 1
        // Only the channels the data has are considered.
        {{0, 0, 0, 99}, {}},
    };
    for (const Case& c : cases)
    {
        const Pairs got = FrameWeights(data, c.weights);
        ASSERT_EQ(c.frames.size(), got.size()) << c.weights.size() << " " << c.weights.back();
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(c.frames[i].first, got[i].first);
            EXPECT_NEAR(c.frames[i].second, got[i].second, 1e-6f);
        }
    }
}

TEST(BlendShapeSampling, DamagedChannelsContributeNothing)
{
    BlendShapeData data = MakeShapes();
    data.channels[0].frameIndex = 40;
    data.channels[1].frameCount = 9;
    data.channels[2].frameCount = 0;
    EXPECT_TRUE(FrameWeights(data, {100, 100, 100}).empty());
}

TEST(BlendShapeSampling, DeltasMoveOnlyTheVerticesAFrameHas)
{
    const BlendShapeData data = MakeShapes();
    const float weights[] = {50, 75, 0};
    BlendShapeSamplingContext context;
    context.data = &data;
    context.channelWeights = weights;
    context.channelCount = 3;
    context.wantNormals = true;
    // Vertex 1 is in frame 0, vertex 2 in frame 1, vertex 3 in frame 2; vertex 0 in none.
    const uint32_t vertices[4] = {0, 1, 2, 3};
    BlendShapeVertices4 positions = {{10, 10, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    BlendShapeVertices4 normals = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    ApplyBlendShapesToVertices(context, vertices, positions, &normals);
    const float x[4] = {10, 10 + 1 * 0.5f, 10 + 2 * 0.5f, 10 + 3 * 0.5f};
    const float nz[4] = {1, 1.5f, 1.5f, 1.5f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(x[i], positions.x[i]) << i;
        EXPECT_FLOAT_EQ(nz[i], normals.z[i]) << i;
        EXPECT_EQ(0.0f, positions.y[i]) << i;
    }

    // Without normals wanted, normals are left alone.
    context.wantNormals = false;
    ApplyBlendShapesToVertices(context, vertices, positions, &normals);
    EXPECT_FLOAT_EQ(10 + 1.0f, positions.x[1]);
    EXPECT_FLOAT_EQ(1.5f, normals.z[1]);
}
