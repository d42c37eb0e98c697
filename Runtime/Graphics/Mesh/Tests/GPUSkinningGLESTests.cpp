// Skinning into a vertex buffer on the OpenGL ES device: the built-in skinning compute shader against
// the CPU skinning for each influence count (variable included) and vertex layout, blend shapes by
// the built-in blend shape compute shader with and without bones, and a cylinder bent by two bones
// drawn from both buffers against its golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Mesh/GPUSkinning.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Shaders/ComputeKernelHooks.h"
#include "Runtime/Shaders/Tests/ComputeShaderTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinComputeShaders.h"

namespace
{
    // Rings lie 0.125 apart between y = -1 and 1, so ring 8 sits at y = 0 and ring 12 at 0.5. The
    // hand-worked blend shape values and the golden picture rest on these counts. 17 x 24 gives
    // 408 vertices, so the highest index, 407, fits the 16-bit index buffer of the drawing test.
    constexpr int kRings = 17;
    constexpr int kSegments = 24;
    constexpr int kPictureSize = 96;

    // Static rather than fixture members, because the loading callbacks handed to the kernel hooks
    // are plain functions that capture nothing. SetUp fills them, TearDown destroys the shaders
    // and puts the pointers back to null.
    ComputeShader* s_SkinningShader = nullptr;
    ComputeShader* s_BlendShapeShader = nullptr;

    // Looks the shader up by name at the moment of the call. A name other than these two gives
    // null, which stands for a shader that cannot be found.
    void* LoadTestComputeShader(const char* name)
    {
        if (std::string(name) == "Internal-Skinning.compute")
            return s_SkinningShader;
        return std::string(name) == "Internal-BlendShape.compute" ? s_BlendShapeShader : nullptr;
    }

    // A cylinder of radius 0.25 from y = -1 to 1 (normals outwards), on bone 0 at the bottom fading
    // into bone 1 at the top; bone 1's bind pose sits at the origin, bone 0's at y = -1.
    Mesh* MakeTwoBoneCylinder()
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions, normals;
        std::vector<BoneWeights4> weights;
        for (int ring = 0; ring < kRings; ++ring)
        {
            const float y = -1.0f + 2.0f * float(ring) / float(kRings - 1);
            // Bone 1's share rises over the middle of the cylinder and is flat at both ends: 0 up
            // to y = -0.4, 0.5 at y = 0, 1 from y = 0.4. Ring 4 (y = -0.5) is wholly on bone 0,
            // ring 5 (y = -0.375) has about 0.03 of bone 1.
            const float top = std::clamp((y + 0.4f) / 0.8f, 0.0f, 1.0f);
            for (int s = 0; s < kSegments; ++s)
            {
                const float a = 6.2831853f * float(s) / float(kSegments);
                positions.emplace_back(0.25f * std::cos(a), y, 0.25f * std::sin(a));
                normals.emplace_back(std::cos(a), 0.0f, std::sin(a));
                // The heavier bone goes into the first slot, so a reduced influence count keeps
                // the one that matters more. The tie at ring 8 (0.5 each) goes to bone 1.
                weights.push_back(top >= 0.5f
                        ? BoneWeights4{{top, 1.0f - top, 0, 0}, {1, 0, 0, 0}}
                        : BoneWeights4{{1.0f - top, top, 0, 0}, {0, 1, 0, 0}});
            }
        }
        std::vector<int32_t> triangles;
        for (int ring = 0; ring + 1 < kRings; ++ring)
            for (int s = 0; s < kSegments; ++s)
            {
                // The modulo closes the seam: for s = 23 the neighbour b is segment 0 of the same
                // ring, so no duplicate seam vertices are needed. The 16 bands make 768 triangles,
                // or 2304 indices.
                const int a = ring * kSegments + s, b = ring * kSegments + (s + 1) % kSegments;
                triangles.insert(triangles.end(), {a, a + kSegments, b, b, a + kSegments, b + kSegments});
            }
        const uint32_t count = uint32_t(positions.size());
        EXPECT_TRUE(mesh->SetVertices(positions.data(), count));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), count));
        EXPECT_TRUE(mesh->SetTriangles(triangles.data(), uint32_t(triangles.size())));
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), count));
        // A bind pose takes mesh space into the bone's own space, so for a bone resting at y = -1
        // it moves up by 1. The order of the two poses must match the bone numbers in the weights
        // and the bones array in BendJob.
        Matrix4x4f bottom;
        bottom.SetTranslate(Vector3f(0, 1, 0));
        mesh->GetBindPoses().assign({bottom, Matrix4x4f::identity});
        return mesh;
    }

    // Bone 0 stays at y = -1, bone 1 at the origin turned 60 degrees about z.
    SkinningJobRecord* BendJob(Mesh& mesh, int32_t quality, const float* weights = nullptr, uint32_t weightCount = 0)
    {
        Matrix4x4f bones[2];
        // This undoes bone 0's bind pose exactly (up 1, then down 1), so vertices wholly on bone 0
        // stay where they are. Any movement in the result comes from bone 1.
        bones[0].SetTranslate(Vector3f(0, -1, 0));
        bones[1].SetIdentity();
        const float a = 1.0471976f;
        // The upper left 2 x 2 block is a counter-clockwise turn about z. With bone 1's identity
        // bind pose, the top centre (0, 1, 0) lands at about (-0.866, 0.5, 0).
        bones[1].Get(0, 0) = std::cos(a);
        bones[1].Get(0, 1) = -std::sin(a);
        bones[1].Get(1, 0) = std::sin(a);
        bones[1].Get(1, 1) = std::cos(a);
        return PrepareSkinningJob(mesh, Matrix4x4f::identity, bones, 2, weights, weightCount, quality);
    }

    // A frame over rings [firstRing, endRing): each vertex pushed out by 0.1 and up by 0.05 per ring,
    // its normal deltas (0, 0.3, 0) and tangent deltas (0, 0, 0.2), all times scale; stored whether
    // or not the frame is flagged as having them. pastTheMesh adds a record of a vertex the mesh lacks.
    void AddFrame(BlendShapeData& shapes, bool normals, bool tangents, int firstRing, int endRing, float scale,
        bool pastTheMesh)
    {
        MeshBlendShape frame;
        // All frames share one vertex array, and a frame is a range in it. The start has to be
        // taken before this frame's records are appended, and the count at the end is measured
        // from it.
        frame.firstVertex = uint32_t(shapes.vertices.size());
        frame.hasNormals = normals;
        frame.hasTangents = tangents;
        for (int ring = firstRing; ring < endRing; ++ring)
            for (int s = 0; s < kSegments; ++s)
            {
                const float a = 6.2831853f * float(s) / float(kSegments);
                BlendShapeVertex delta;
                delta.index = uint32_t(ring * kSegments + s);
                delta.vertex = Vector3f(0.1f * std::cos(a), 0.05f * float(ring), 0.1f * std::sin(a)) * scale;
                delta.normal = Vector3f(0.0f, 0.3f, 0.0f) * scale;
                delta.tangent = Vector3f(0.0f, 0.0f, 0.2f) * scale;
                shapes.vertices.push_back(delta);
            }
        if (pastTheMesh)
        {
            BlendShapeVertex delta;
            // Index 413, where the last vertex of the mesh is 407. The record is counted in the
            // frame, so both skinning paths meet it; its large delta would show if it were added
            // to some vertex.
            delta.index = uint32_t(kRings * kSegments + 5);
            delta.vertex = Vector3f(1, 1, 1);
            shapes.vertices.push_back(delta);
        }
        frame.vertexCount = uint32_t(shapes.vertices.size()) - frame.firstVertex;
        shapes.shapes.push_back(frame);
    }

    // "Bulge" (one frame at 100, normals and tangents) over rings 4 to 12; "Lift" (frames at 50
    // without normals or tangents over rings 10 to 16, and at 100 with normals only and twice the
    // deltas over rings 8 to 16), overlapping it.
    void AddTwoBlendShapes(Mesh& mesh)
    {
        BlendShapeData& shapes = mesh.GetBlendShapeData();
        // The order of these three calls numbers the frames 0, 1 and 2. The full weights and the
        // channels' frame ranges below refer to those numbers.
        AddFrame(shapes, true, true, 4, 13, 1.0f, false);
        AddFrame(shapes, false, false, 10, kRings, 1.0f, false);
        AddFrame(shapes, true, false, 8, kRings, 2.0f, true);
        // One full weight per frame, not per channel: 100 for Bulge's frame, then 50 and 100 for
        // Lift's two. Within a channel they rise, so that a weight of 75 falls between two frames.
        shapes.fullWeights.assign({100.0f, 50.0f, 100.0f});
        MeshBlendShapeChannel bulge, lift;
        bulge.name = "Bulge";
        bulge.frameCount = 1;
        lift.name = "Lift";
        lift.frameIndex = 1;
        lift.frameCount = 2;
        shapes.channels.assign({bulge, lift});
    }

    // Bulge at 0.4; Lift at 75, halfway between its frames.
    const float kShapeWeights[2] = {40.0f, 75.0f};

    std::vector<float> ReadBack(GfxDevice& device, GfxBuffer* buffer)
    {
        // The buffer is read as plain floats, so the size in bytes is divided by 4. This suits the
        // layouts used here, where positions, normals and tangents are all floats.
        std::vector<float> floats(size_t(buffer->GetDesc().size / sizeof(float)));
        device.GetComputeBufferData(buffer, floats.data(), buffer->GetDesc().size, 0);
        return floats;
    }

    // Lit by its normal from the front-left; the back half discarded, so no depth buffer is needed.
    const char* const kSkinnedProgramSource = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 vs_NORMAL0;
void main()
{
    gl_Position = vec4((in_POSITION0.x + 0.42) * 0.75, (in_POSITION0.y + 0.12) * 0.75, 0.0, 1.0);
    vs_NORMAL0 = in_NORMAL0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec3 vs_NORMAL0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec3 n = normalize(vs_NORMAL0);
    if (n.z > 0.0)
        discard;
    float light = max(dot(n, normalize(vec3(-0.5, 0.6, -0.6))), 0.0);
    SV_Target0 = vec4(vec3(0.15, 0.2, 0.3) + light * vec3(0.8, 0.6, 0.4), 1.0);
}
#endif
)";

    struct GPUSkinningGLESTest : GfxDeviceGLESTest
    {
        // Without compute shaders this ends early, with the mesh and both shaders still null. Each
        // test therefore asks SupportsComputeShaders again before it touches the mesh, and
        // TearDown checks for null.
        void SetUp() override
        {
            GfxDeviceGLESTest::SetUp();
            // A return or skip in the base SetUp ends only that function, so this one has to look
            // for itself before it uses the device.
            if (m_Device == nullptr || IsSkipped())
                return;
            ObjectModelTests::EnsureObjectModelStarted();
            if (!SupportsComputeShaders())
                return;
            s_SkinningShader = ReadComputeShaderFixture(WriteComputeShaderFixture(MakeSkinningComputeShader()));
            s_BlendShapeShader = ReadComputeShaderFixture(WriteComputeShaderFixture(MakeBlendShapeComputeShader()));
            SetGpuComputeKernelHooks(MakeComputeShaderKernelHooks(&LoadTestComputeShader));
            mesh = MakeTwoBoneCylinder();
        }
        void TearDown() override
        {
            SetGPUSkinningRequested(false);
            // The hooks are emptied before the shaders are destroyed, so that nothing can ask
            // LoadTestComputeShader for a shader that is going away. The hooks and the request
            // flag are global and would otherwise carry over into the next test.
            SetGpuComputeKernelHooks(GpuComputeKernelHooks());
            if (mesh != nullptr)
                Object::DestroyObject(mesh);
            for (ComputeShader** shader : {&s_SkinningShader, &s_BlendShapeShader})
            {
                if (*shader != nullptr)
                    Object::DestroyObject(*shader);
                *shader = nullptr;
            }
            // The base goes last, so the mesh and shaders are destroyed before the base fixture's
            // own teardown runs.
            GfxDeviceGLESTest::TearDown();
        }

        // Made anew for each test, which is why tests may add blend shapes or clear its bind poses
        // freely.
        Mesh* mesh = nullptr;
    };
}

TEST_F(GPUSkinningGLESTest, ComputeSkinningMatchesTheCPUForEachInfluenceCount)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    LogCapture log;
    // Variable-count words of two influences a vertex (16-bit weights fading along the cylinder), which
    // also feed the fixed-count caches.
    const size_t vertexCount = size_t(kRings) * kSegments;
    dynamic_array<uint32_t> words(kMemTempAlloc);
    // The words open with a table of 409 start positions, counted in words from the beginning:
    // vertex 0 starts at 409, vertex 1 at 411. The loop runs one past the last vertex so that its
    // end is known too: 409 + 2 x 408 = 1225, the total number of words.
    for (size_t v = 0; v <= vertexCount; ++v)
        words.push_back(uint32_t(vertexCount + 1 + 2 * v));
    for (int ring = 0; ring < kRings; ++ring)
        for (int s = 0; s < kSegments; ++s)
        {
            // Ring 8 gives 32767.5, which lround takes up to 32768, so that ring puts bone 1
            // first. The other weight is the remainder to 65535, so the pair sums to the full
            // value after rounding. A word holds the weight in its high 16 bits and the bone index
            // in its low 16.
            const uint32_t top = uint32_t(std::lround(65535.0f * float(ring) / float(kRings - 1)));
            // The heavier bone first, as the fixed-count caches taken from these words keep it.
            const uint32_t bottom = ((65535u - top) << 16) | 0u, upper = (top << 16) | 1u;
            words.push_back(top >= 32768u ? upper : bottom);
            words.push_back(top >= 32768u ? bottom : upper);
        }
    mesh->GetVariableBoneCountWeights().GetData() = words;
    for (int32_t influences : {1, 2, 4, int32_t(kVariableBoneInfluences)})
        for (int layout = 0; layout < 3; ++layout)
        {
            SCOPED_TRACE("influences " + std::to_string(influences) + ", layout " + std::to_string(layout));
            // The variable count is not asked for through the quality: the record is prepared for
            // 4 influences, then its count and weight pointer are switched together below.
            // Changing one without the other would make the skinning misread the weights.
            SkinningJobRecord* record = BendJob(*mesh, influences == kVariableBoneInfluences ? 4 : influences);
            ASSERT_NE(nullptr, record);
            if (influences == kVariableBoneInfluences)
            {
                size_t size = 0;
                record->influences = influences;
                record->boneWeights = GetBoneWeights(*record->sharedMeshData, influences, size);
                ASSERT_EQ(words.size() * 4, size);
            }
            ASSERT_EQ(influences, record->influences);
            // Layout 0 is positions alone, 1 adds normals, 2 adds tangents as well. The cylinder
            // has no tangents in this test, so layout 2 also checks that both paths fill that
            // channel alike.
            SkinnedVertexBuffer gpu(layout >= 1, layout >= 2), cpu(layout >= 1, layout >= 2);
            // The last argument picks the path: true for the compute shader, false for the CPU.
            // Both read the same record.
            ASSERT_TRUE(gpu.Skin(*m_Device, *record, true));
            ASSERT_TRUE(cpu.Skin(*m_Device, *record, false));
            const std::vector<float> a = ReadBack(*m_Device, gpu.GetVertexBuffer());
            const std::vector<float> b = ReadBack(*m_Device, cpu.GetVertexBuffer());
            ASSERT_EQ(size_t(kRings * kSegments) * gpu.GetStride() / 4, a.size());
            ASSERT_EQ(a.size(), b.size());
            float worst = 0.0f;
            for (size_t i = 0; i < a.size(); ++i)
                worst = std::max(worst, std::fabs(a[i] - b[i]));
            EXPECT_LT(worst, 1e-5f);
            // The top ring has turned: its centre is left of the bottom's.
            EXPECT_LT(b[size_t(kRings - 1) * kSegments * gpu.GetStride() / 4], -0.5f);
            gpu.Release(*m_Device);
            cpu.Release(*m_Device);
            ReleaseSkinningJobRecord(record);
        }
    EXPECT_EQ(0u, log.Count());
}

TEST_F(GPUSkinningGLESTest, TheGPUPathIsChosenWhereItCanRun)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    SkinningJobRecord* record = BendJob(*mesh, 4);
    ASSERT_NE(nullptr, record);
    EXPECT_FALSE(ShouldSkinOnGPU(*record));  // not asked for
    SetGPUSkinningRequested(true);
    EXPECT_TRUE(ShouldSkinOnGPU(*record));
    // The first record was prepared before the shapes existed and carries none. That gives one
    // record with shapes and one without, from the same mesh, to tell the two shader requirements
    // apart.
    AddTwoBlendShapes(*mesh);
    SkinningJobRecord* shaped = BendJob(*mesh, 4, kShapeWeights, 2);
    ASSERT_NE(nullptr, shaped);
    EXPECT_TRUE(ShouldSkinOnGPU(*shaped));
    // Blend shapes need their own shader.
    SetGpuComputeKernelHooks(MakeComputeShaderKernelHooks([](const char* name) -> void* {
        return std::string(name) == "Internal-Skinning.compute" ? s_SkinningShader : nullptr;
    }));
    EXPECT_TRUE(ShouldSkinOnGPU(*record));
    EXPECT_FALSE(ShouldSkinOnGPU(*shaped));
    SetGpuComputeKernelHooks(MakeComputeShaderKernelHooks([](const char*) -> void* { return nullptr; }));
    EXPECT_FALSE(ShouldSkinOnGPU(*record));  // no shader to run
    ReleaseSkinningJobRecord(shaped);
    ReleaseSkinningJobRecord(record);
}

TEST_F(GPUSkinningGLESTest, BlendShapesOnTheGPUMatchTheCPUWithAndWithoutBones)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    LogCapture log;
    std::vector<Vector4f> tangents;
    for (int ring = 0; ring < kRings; ++ring)
        for (int s = 0; s < kSegments; ++s)
        {
            const float a = 6.2831853f * float(s) / float(kSegments);
            tangents.emplace_back(-std::sin(a), 0.0f, std::cos(a), 1.0f);
        }
    // The tangents run around the ring, at right angles to the normals, with w = 1. They must be
    // set before the records are prepared so that the tangent deltas have something to act on.
    ASSERT_TRUE(mesh->SetTangents(tangents.data(), uint32_t(tangents.size())));
    AddTwoBlendShapes(*mesh);
    SetGPUSkinningRequested(true);
    // The last pair, tangents without normals, moves the tangent to where the normal would be, so
    // an offset fixed for the full layout would show up here.
    const bool layouts[4][2] = {{false, false}, {true, false}, {true, true}, {false, true}};
    // The case with bones runs first because clearing the bind poses cannot be undone on this
    // mesh. With no bones the record has 0 influences and only the blend shapes change the
    // vertices.
    for (int bones = 1; bones >= 0; --bones)
    {
        if (bones == 0)
            mesh->GetBindPoses().clear();
        SkinningJobRecord* record = bones == 1
            ? BendJob(*mesh, 4, kShapeWeights, 2)
            : PrepareSkinningJob(*mesh, Matrix4x4f::identity, nullptr, 0, kShapeWeights, 2, 4);
        ASSERT_NE(nullptr, record);
        // This counts channels, not frames: Lift blends two frames at weight 75 but counts once.
        EXPECT_EQ(2, record->blendShapeCount);
        EXPECT_EQ(bones == 1 ? 4 : 0, record->influences);
        EXPECT_TRUE(ShouldSkinOnGPU(*record));
        for (const bool(&layout)[2] : layouts)
        {
            SCOPED_TRACE(std::string(bones == 1 ? "bones" : "no bones") + ", normals " + std::to_string(layout[0]) +
                ", tangents " + std::to_string(layout[1]));
            SkinnedVertexBuffer gpu(layout[0], layout[1]), cpu(layout[0], layout[1]);
            ASSERT_TRUE(gpu.Skin(*m_Device, *record, true));
            ASSERT_TRUE(cpu.Skin(*m_Device, *record, false));
            const std::vector<float> a = ReadBack(*m_Device, gpu.GetVertexBuffer());
            const std::vector<float> b = ReadBack(*m_Device, cpu.GetVertexBuffer());
            ASSERT_EQ(size_t(kRings * kSegments) * gpu.GetStride() / 4, a.size());
            ASSERT_EQ(a.size(), b.size());
            float worst = 0.0f;
            for (size_t i = 0; i < a.size(); ++i)
                worst = std::max(worst, std::fabs(a[i] - b[i]));
            EXPECT_LT(worst, 1e-5f);
            if (bones == 0 && layout[0] && layout[1])
            {
                // The first vertex of ring 12, by hand: Bulge x 0.4, Lift's frames x 0.5 each; the
                // frames flagged without normals or tangents leave those alone.
                const float* v = &a[size_t(12 * kSegments) * 10];
                // x: 0.25 + 0.1 x 0.4 + 0.1 x 0.5 + 0.2 x 0.5 = 0.44. y: 0.5 + 0.6 x 0.4 + 0.6 x
                // 0.5 + 1.2 x 0.5 = 1.64. Normal y: 0.3 x 0.4 + 0.6 x 0.5 = 0.42, with x still 1,
                // so the result is not normalised. Tangent z: 1 + 0.2 x 0.4 = 1.08 from Bulge
                // alone, and w stays 1.
                const float expected[10] = {0.44f, 1.64f, 0.0f, 1.0f, 0.42f, 0.0f, 0.0f, 0.0f, 1.08f, 1.0f};
                for (int i = 0; i < 10; ++i)
                    EXPECT_NEAR(expected[i], v[i], 1e-5f) << i;
            }
            gpu.Release(*m_Device);
            cpu.Release(*m_Device);
        }
        ReleaseSkinningJobRecord(record);
    }
    EXPECT_EQ(0u, log.Count());
}

TEST_F(GPUSkinningGLESTest, ACylinderBentByTwoBonesLooksTheSameOnBothPaths)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    LogCapture log;
    SkinningJobRecord* record = BendJob(*mesh, 4);
    ASSERT_NE(nullptr, record);
    GlslGpuProgramGLES* program = CreateProgram(kSkinnedProgramSource);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    ASSERT_TRUE(mesh->GetTriangles(triangles, 0, true));
    std::vector<uint16_t> indices(triangles.begin(), triangles.end());
    GfxBufferDesc indexDesc;
    indexDesc.size = indices.size() * 2;
    indexDesc.stride = 2;
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* indexBuffer = m_Device->CreateBuffer(indexDesc);
    m_Device->UpdateBuffer(indexBuffer, indices.data(), 0);
    m_Buffers.push_back(indexBuffer);

    std::vector<uint8_t> pictures[2];
    for (int onGPU = 0; onGPU < 2; ++onGPU)
    {
        SkinnedVertexBuffer skinned(true, false);
        ASSERT_TRUE(skinned.Skin(*m_Device, *record, onGPU == 1));
        ColorTarget(kPictureSize, kPictureSize);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1.0f), 1.0f, 0);
        UseProgram(program);
        VertexChannelsInfo layout = {};
        // These offsets must agree with a SkinnedVertexBuffer made with normals and without
        // tangents: three position floats at byte 0, three normal floats at byte 12.
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        layout.channels[1] = ChannelInfo{0, 12, 0, 3};
        DrawBuffersRange range = {};
        range.topology = kTopologyTriangles;
        range.indexCount = uint32_t(indices.size());
        range.vertexCount = uint32_t(kRings * kSegments);
        GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
        // The fragment shader drops the far half by its normal, so the winding of the triangles
        // must not remove anything as well.
        noCull.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
        GfxBuffer* vertices = skinned.GetVertexBuffer();
        const uint32_t stride = skinned.GetStride();
        m_Device->DrawBuffers(indexBuffer, &vertices, &stride, 1, &range, 1, m_Device->GetVertexDeclaration(layout));
        pictures[onGPU].assign(size_t(kPictureSize) * kPictureSize * 4, 0);
        // OpenGL ES reads pixels from the bottom row up, so the rows are turned over before the
        // pictures are compared with the image file.
        FlipRowsIntoGLES(ReadPixels(kPictureSize, kPictureSize), kPictureSize, kPictureSize, pictures[onGPU], 0);
        skinned.Release(*m_Device);
    }
    int worst = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i)
        worst = std::max(worst, std::abs(int(pictures[0][i]) - int(pictures[1][i])));
    // Positions may differ by rounding between the paths, which can shift a shaded channel
    // slightly; 2 steps of 255 are allowed.
    EXPECT_LE(worst, 2);
    // Only the compute path's picture is held against the golden one. The CPU's is tied to it by
    // the comparison above.
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Runtime/Graphics/Tests/Golden")) + "/skinned-cylinder.png",
        kPictureSize, kPictureSize, pictures[1]);
    ReleaseSkinningJobRecord(record);
    EXPECT_EQ(0u, log.Count());
}
