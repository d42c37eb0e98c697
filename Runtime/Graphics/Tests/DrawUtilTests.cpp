// Procedural draws and meshes drawn with a matrix: what reaches the device for each capability, the
// messages of what cannot be drawn, and the sub-meshes a mesh draw picks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/Tests/MeshDrawTestSupport.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Drives the static draw functions of DrawUtil against a recording device and compares the
    // strings it collects with expected ones. The fixture installs a fresh DrawUtilDevice for each
    // test and restores the global graphics caps afterwards, so a test can switch capabilities
    // freely. The table-driven tests set the caps or the node, clear the recorder, make one call,
    // then check the recorded calls, with the log and frame statistics where they matter. The
    // recorder's lists grow until a test clears them, so clearing has to come before the call
    // under test.
    std::string Text(const char* format, uint32_t a, uint32_t b, uint32_t c, uint32_t d = 0)
    {
        char text[96];
        std::snprintf(text, sizeof(text), format, a, b, c, d);
        return text;
    }

    // Records the procedural draws and the ranges of buffer draws.
    class DrawUtilDevice : public RecordingGfxDevice
    {
    public:
        void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount) override
        {
            draws.push_back(Text("DrawProcedural(%u,%u,%u)", topology, vertexCount, instanceCount));
        }
        void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, uint32_t indexCount, uint32_t instanceCount,
            uint32_t baseVertex) override
        {
            // A missing index buffer is recorded as base vertex 99, so an expected text ending in
            // 0 proves both that a buffer was passed and that the base vertex was 0.
            draws.push_back(Text("DrawProceduralIndexed(%u,%u,%u,%u)", topology, indexCount, instanceCount,
                indexBuffer != nullptr ? baseVertex : 99));
        }
        void DrawProceduralIndirect(int topology, uint32_t bufferID, uint32_t argsOffset) override
        {
            draws.push_back(Text("DrawProceduralIndirect(%u,%u,%u)", topology, bufferID, argsOffset));
        }
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int streamCount,
            const DrawBuffersRange* ranges, int, VertexDeclaration*) override
        {
            // Keeps the stream count and the first range's base vertex and index count; further
            // ranges of the same call would leave no trace in the text.
            draws.push_back(Text("DrawBuffers(%u,%u,%u)", streamCount, ranges[0].baseVertex, ranges[0].indexCount));
            // The x translation is sampled during the draw, because DrawMesh puts the old matrix
            // back before the test can look.
            worldAtDraw.push_back(GetWorldMatrix().Get(0, 3));
        }
        // One declaration stands for every layout.
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            // Built from the channels of the first request and then reused, so the declaration
            // does not reflect later layouts. The device owns it and callers get a plain pointer.
            if (!m_Declaration)
                m_Declaration = std::make_unique<VertexDeclaration>(channels);
            return m_Declaration.get();
        }
        void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override
        {
            // The address is kept, not a copy, so tests check which sheet was applied by identity.
            // The sheets must outlive the comparison.
            sheets.push_back(&properties);
        }
        std::vector<std::string> draws;
        std::vector<float> worldAtDraw;
        std::vector<const ShaderPropertySheet*> sheets;

    private:
        std::unique_ptr<VertexDeclaration> m_Declaration;
    };

    struct DrawUtilFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The caps are global and the tests overwrite them, so a full copy is taken here for
            // TearDown to put back.
            m_SavedCaps = GetGraphicsCaps();
            m_Device = LUDEX_NEW(DrawUtilDevice, kMemGfxDevice)();
            // One object serves as both the current and the real device. The fixture does not
            // delete it; TearDown leaves that to DestroyGfxDevice.
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
        }
        void TearDown() override
        {
            DestroyGfxDevice();
            GetGraphicsCaps() = m_SavedCaps;
        }
        void Caps(bool instancing, bool nativeQuads, bool indices32, bool indirect)
        {
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.hasInstancing = instancing;
            caps.hasNativeQuad = nativeQuads;
            caps.has32BitIndices = indices32;
            // The whole mask is replaced, so every other shader capability bit is cleared as well.
            caps.shaderCaps = indirect ? 0x40u : 0u;
        }
        GraphicsCaps m_SavedCaps;
        DrawUtilDevice* m_Device = nullptr;
    };
}

TEST_F(DrawUtilFixture, ProceduralDrawsFollowTheDevicesCapabilities)
{
    // An empty draw or message means that none is expected. Quads are whole groups of four
    // vertices with six indices each: 65539 vertices give 16384 quads and 98304 indices, and their
    // highest vertex index, 65535, still fits 16 bits. One vertex more makes 16385 quads and needs
    // 32-bit indices. Three vertices make no quad, so there is neither a draw nor a message.
    // 0xFFFFFFFF vertices make 1073741823 quads, whose index count no longer fits 32 bits.
    struct
    {
        int topology;
        uint32_t vertices, instances;
        bool instancing, nativeQuads, indices32;
        std::string draw, message;
    } cases[] = {
        {0, 3, 1, false, false, false, "DrawProcedural(0,3,1)", ""},
        {0, 3, 2, false, false, false, "", "Can't do instanced Graphics.DrawProcedural"},
        {5, 7, 3, true, false, false, "DrawProcedural(5,7,3)", ""},
        // Quads become triangle pairs over the device's quad index buffer.
        {2, 3, 1, false, false, false, "", ""},
        {2, 65539, 1, false, false, false, "DrawProceduralIndexed(0,98304,1,0)", ""},
        {2, 65540, 1, false, false, false, "",
            "Too much quads for DrawProcedural (platform does not support 32bits index buffer)"},
        {2, 70000, 2, true, false, true, "DrawProceduralIndexed(0,105000,2,0)", ""},
        {2, 8, 1, false, true, false, "DrawProcedural(2,8,1)", ""},
        // A negative count from a script: more quads than 32-bit indices can number.
        {2, 0xFFFFFFFFu, 1, false, false, true, "", "Unable to create ProceduralQuad Index Buffer"},
    };
    for (const auto& c : cases)
    {
        Caps(c.instancing, c.nativeQuads, c.indices32, false);
        m_Device->draws.clear();
        // A new capture for each case keeps the message count from including earlier cases.
        LogCapture log;
        // The frame statistics carry on from case to case, so each case is measured against the
        // values just before its call.
        const uint64_t drawsBefore = m_Device->GetFrameStats().drawCalls;
        const uint64_t primitivesBefore = m_Device->GetFrameStats().primitives;
        DrawUtil::DrawProcedural(c.topology, c.vertices, c.instances);
        const std::vector<std::string> expected = c.draw.empty()
            ? std::vector<std::string>{}
            : std::vector<std::string>{c.draw};
        EXPECT_EQ(expected, m_Device->draws) << c.topology << " " << c.vertices;
        EXPECT_EQ(c.message.empty() ? 0u : 1u, log.Count()) << c.vertices;
        if (!c.message.empty())
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.vertices;
        }
        // The expected primitive count is vertices times instances, even where quads are drawn
        // through indices: 70000 vertices and 2 instances count as 140000, not as the 105000
        // indices drawn. Widening before the multiplication keeps the product from wrapping at 32
        // bits.
        const uint64_t counted = c.draw.empty() ? 0 : uint64_t(c.vertices) * c.instances;
        EXPECT_EQ(drawsBefore + (c.draw.empty() ? 0 : 1), m_Device->GetFrameStats().drawCalls) << c.vertices;
        EXPECT_EQ(primitivesBefore + counted, m_Device->GetFrameStats().primitives) << c.vertices;
    }
}

TEST_F(DrawUtilFixture, IndirectDrawsCheckSupportThenTheBufferThenQuads)
{
    // The first row lacks support and also has buffer 0, yet expects just the support message,
    // which shows that support is checked before the buffer. The third row has a buffer, so it
    // gets as far as the quad check.
    struct
    {
        bool indirect;
        int topology;
        uint32_t buffer;
        std::string draw, message;
    } cases[] = {
        {false, 0, 0, "", "Can't do indirect Graphics.DrawProcedural"},
        {true, 0, 0, "", "Graphics.DrawProceduralIndirect with invalid buffer"},
        {true, 2, 5, "", "DrawProceduralIndirect can't draw quads if platform does not support quad topology"},
        {true, 3, 5, "DrawProceduralIndirect(3,5,16)", ""},
    };
    for (const auto& c : cases)
    {
        // Native quads stay off in every row, otherwise topology 2 would not be refused.
        Caps(true, false, true, c.indirect);
        m_Device->draws.clear();
        LogCapture log;
        DrawUtil::DrawProceduralIndirect(c.topology, c.buffer, 16);
        EXPECT_EQ(c.draw.empty() ? 0u : 1u, m_Device->draws.size());
        if (!c.draw.empty())
        {
            EXPECT_EQ(c.draw, m_Device->draws[0]);
        }
        // The whole message list is compared, so a second message from a later check would fail
        // the case too.
        EXPECT_EQ(c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}, log.Messages());
    }
    // The indexed form has no quad check.
    Caps(true, false, true, true);
    m_Device->draws.clear();
    LogCapture log;
    // Topology 2 was refused above under the same caps; here the absence of a message is what is
    // checked.
    DrawUtil::DrawProceduralIndexedIndirect(2, nullptr, 5, 0);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(DrawUtilFixture, MeshDrawsPickTheirSubMeshesAndPutTheWorldMatrixBack)
{
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    FillThreePartMesh(*mesh);

    // The two matrices differ in their x translation, -1 before and 6 for the draw, so one float
    // tells which of them is in force.
    Matrix4x4f before = Matrix4x4f::identity;
    before.Get(0, 3) = -1.0f;
    m_Device->SetWorldMatrix(before);
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.Get(0, 3) = 6.0f;
    const uint32_t positionsOnly = 1u << 0;  // channel 0: position, 1: normal
    // Sub-mesh -1 selects all three parts, giving one draw each, with base vertices 0, 4 and 8.
    DrawUtil::DrawMesh(positionsOnly, *mesh, moved, -1);
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers(1,0,6)", "DrawBuffers(1,4,3)", "DrawBuffers(1,8,6)"}),
        m_Device->draws);
    EXPECT_EQ((std::vector<float>{6.0f, 6.0f, 6.0f}), m_Device->worldAtDraw);
    EXPECT_EQ(-1.0f, m_Device->GetWorldMatrix().Get(0, 3));

    // A sub-mesh past the last draws the last; channels the mesh lacks read the default stream.
    m_Device->draws.clear();
    // Index 7 is clamped to the last part, index 2, hence base vertex 8 and 6 indices. The second
    // call also asks for normals, which this mesh lacks, so its stream count rises from 1 to 2.
    DrawUtil::DrawMeshRaw(positionsOnly, *mesh, 7);
    DrawUtil::DrawMeshRaw(positionsOnly | (1u << 1), *mesh, 1);
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers(1,8,6)", "DrawBuffers(2,4,3)"}), m_Device->draws);

    // An extra-streams mesh adds its streams and serves the channels it has (no default stream for
    // its normals); one with fewer vertices is left out.
    Mesh* extra = ObjectModelTests::NewTestObject<Mesh>();
    Mesh* shorter = ObjectModelTests::NewTestObject<Mesh>();
    // One array serves as positions and normals, since the vertex counts are what matter: 12 are
    // enough for the extra mesh to be used, 4 are too few.
    std::vector<Vector3f> normals(12, Vector3f(0, 0, 1));
    extra->SetVertices(normals.data(), 12);
    extra->SetNormals(normals.data(), 12);
    shorter->SetVertices(normals.data(), 4);
    shorter->SetNormals(normals.data(), 4);
    m_Device->draws.clear();
    DrawUtil::DrawMeshRaw(positionsOnly, *mesh, 1, extra);
    DrawUtil::DrawMeshRaw(positionsOnly | (1u << 1), *mesh, 1, extra);
    DrawUtil::DrawMeshRaw(positionsOnly, *mesh, 1, shorter);
    // Must hold before the elements are indexed below.
    ASSERT_EQ(3u, m_Device->draws.size());
    // The extra mesh changes the recorded text. Asking for normals as well then changes nothing
    // more, because the extra mesh supplies them and no default stream is added. The shorter mesh
    // leaves the plain draw.
    EXPECT_NE("DrawBuffers(1,4,3)", m_Device->draws[0]);
    EXPECT_EQ(m_Device->draws[0], m_Device->draws[1]);
    EXPECT_EQ("DrawBuffers(1,4,3)", m_Device->draws[2]);
    Object::DestroyObject(extra);
    Object::DestroyObject(shorter);
    Object::DestroyObject(mesh);
}

TEST_F(DrawUtilFixture, NodeSheetsAreChosenByMaterialSlot)
{
    // The middle slot is deliberately null: a slot in range without a sheet must apply nothing.
    // The test holds the references from Create and releases them at the end.
    SharedPropertySheet* sheets[3] = {SharedPropertySheet::Create(), nullptr, SharedPropertySheet::Create()};
    RenderNode node;
    node.propertySheets = sheets;
    node.propertySheetCount = 3;
    // The index into the sheets is the slot minus the first sub-mesh: 7 with first 5 picks sheet
    // 2. Slot 2 with first 5 falls below the array and slot 8 gives 3, one past its end, so
    // neither applies a sheet.
    struct
    {
        uint16_t firstSubMesh;
        int32_t slot;
        const ShaderPropertySheet* expected;
    } cases[] = {
        {0, 0, &sheets[0]->sheet},
        {0, 2, &sheets[2]->sheet},
        {0, 1, nullptr},
        {0, 3, nullptr},
        // A statically batched node counts its slots from its first sub-mesh of the combined mesh.
        {5, 5, &sheets[0]->sheet},
        {5, 7, &sheets[2]->sheet},
        {5, 2, nullptr},
        {5, 8, nullptr},
    };
    for (const auto& c : cases)
    {
        node.staticBatchFirstSubMesh = c.firstSubMesh;
        m_Device->sheets.clear();
        DrawUtil::ApplyNodeShaderProperties(*m_Device, node, c.slot);
        const std::vector<const ShaderPropertySheet*> expected = c.expected != nullptr
            ? std::vector<const ShaderPropertySheet*>{c.expected}
            : std::vector<const ShaderPropertySheet*>{};
        EXPECT_EQ(expected, m_Device->sheets) << c.firstSubMesh << " " << c.slot;
    }

    // A single sheet serves every slot.
    node.propertySheetCount = 1;
    node.staticBatchFirstSubMesh = 5;
    m_Device->sheets.clear();
    // Slot 9 less 5 would be index 4, outside an array of one, yet the single sheet is still
    // applied.
    DrawUtil::ApplyNodeShaderProperties(*m_Device, node, 9);
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{&sheets[0]->sheet}), m_Device->sheets);
    // The node is detached from the local array before the sheets are released, so it keeps no
    // pointer to them.
    node.propertySheets = nullptr;
    sheets[0]->Release();
    sheets[2]->Release();
}
