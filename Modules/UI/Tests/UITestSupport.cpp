/*
 * Runs canvases against a device that keeps what it is asked to draw. A UIFixture installs its own
 * screen and device as the globals, builds one shader and two materials from it, and undoes this
 * in its destructor. A test builds a hierarchy with Object, gives renderers geometry with Quad,
 * then calls Frame to update the batches. BeginBufferWrite notes in mapped where a buffer's bytes
 * lie, and DrawBuffers copies those bytes into draws, so a later write cannot change what a test
 * inspects.
 */
#include "Modules/UI/Tests/UITestSupport.h"

#include "Runtime/Profiler/ProfilerMarker.h"

#include <algorithm>
#include <cstring>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/InstalledGlobals.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace UITests
{
    // Lets the base device hand out the memory, then notes the pointer so that DrawBuffers can
    // read the contents back. A write at another offset than 0 is not noted, so each entry in
    // mapped points at the start of its buffer.
    void* UIRecordingDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
    {
        void* p = ShaderTestDevice::BeginBufferWrite(buffer, offset, size);
        // The fill starts offset bytes before p and covers the whole buffer, so bytes from earlier
        // writes are overwritten too. It has to happen here, before the caller gets p and writes.
        if (p != nullptr && freshStorageOnWrite)
            std::memset(static_cast<uint8_t*>(p) - offset, 0xCD, buffer->GetSize());
        // The whole buffer stays visible when a later write covers only its start.
        if (p != nullptr && offset == 0)
        {
            auto found = mapped.find(buffer);
            // In the same block, a write of 400 bytes followed by one of 100 keeps 400 visible. A
            // new pointer starts again from its own size.
            const bool sameBlock = found != mapped.end() && found->second.first == p;
            mapped[buffer] = std::make_pair(static_cast<uint8_t*>(p),
                sameBlock ? std::max(size, found->second.second) : size);
        }
        return p;
    }

    void UIRecordingDevice::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t*,
        int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*)
    {
        // Each range becomes its own RecordedDraw, while the call log gets a single entry for the
        // whole call.
        for (int r = 0; r < rangeCount; ++r)
        {
            RecordedDraw draw;
            draw.range = ranges[r];
            draw.projection = GetProjectionMatrix();
            if (lastBlend != nullptr)
            {
                // Source times one plus target times zero is a plain overwrite, so just that pair
                // counts as not blended. Only the first render target is looked at.
                const GfxRenderTargetBlendState& target = lastBlend->sourceState.renderTarget[0];
                draw.blended = target.srcBlend != kBlendOne || target.dstBlend != kBlendZero;
            }
            // Only stream 0 is captured. A buffer with no entry in mapped leaves the vertices
            // empty.
            if (streamCount > 0 && mapped.count(vertexBuffers[0]))
            {
                const auto& v = mapped[vertexBuffers[0]];
                draw.vertices.assign(v.first, v.first + v.second);
            }
            if (mapped.count(indexBuffer))
            {
                const auto& i = mapped[indexBuffer];
                // The bytes are read as 16-bit indices, the format MakeQuadMesh writes: 12 bytes
                // give 6 indices.
                draw.indices.resize(i.second / 2);
                std::memcpy(draw.indices.data(), i.first, draw.indices.size() * 2);
            }
            draws.push_back(draw);
        }
        Record("DrawBuffers");
    }

    // The caller receives the reference from Create and has to release it, as Quad does.
    SharedMeshData* MakeQuadMesh(float x, float y, float w, float h, ColorRGBA32 color, float z)
    {
        SharedMeshData* mesh = SharedMeshData::Create(kMemDefault);
        const uint32_t channels = (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0);
        mesh->vertexData.Resize(4, channels, kVertexChannelsAll & ~channels, kVertexStreamsAllInStream0,
            kDefaultChannelFormats);
        // The three channels share stream 0, so the values of one channel are not packed together;
        // each write below steps by that channel's stride.
        const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer colors = mesh->vertexData.GetChannelData(kVertexColor, 0);
        const StridedPointer uvs = mesh->vertexData.GetChannelData(kVertexTexCoord0, 0);
        // The corners go round the rectangle, so the triangles 0, 1, 2 and 2, 3, 0 share the
        // diagonal from corner 0 to corner 2 and together cover it.
        const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
        for (int v = 0; v < 4; ++v)
        {
            const float p[3] = {corners[v][0], corners[v][1], z};
            std::memcpy(positions.data + v * positions.stride, p, sizeof(p));
            std::memcpy(colors.data + v * colors.stride, &color, 4);
            const float uv[2] = {float(v & 1), float(v >> 1)};
            std::memcpy(uvs.data + v * uvs.stride, uv, sizeof(uv));
        }
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh->indexFormat = kIndexFormat16;
        mesh->indexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));
        mesh->subMeshes.resize_initialized(1);
        mesh->subMeshes[0] = SubMesh();
        mesh->subMeshes[0].indexCount = 6;
        mesh->subMeshes[0].vertexCount = 4;
        return mesh;
    }

    void EnsureUIStarted()
    {
        Physics2DTests::EnsureEngineStarted();
    }

    UIFixture::UIFixture()
    {
        EnsureUIStarted();
        // Read before the next line replaces it, so that the destructor can put it back.
        m_PreviousScreen = InstalledScreenManager();
        SetScreenManager(&screen);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        ShaderFixtureWriter writer("Lab/UI", 5);
        SerializedSubShader& sub = writer.SubShader();
        SerializedPass& pass = writer.Pass(sub, "Main", nullptr);
        writer.Variant(pass, "#version 300 es\nvoid main(){}\n");
        shader = writer.CreateShader();
        material = Material::CreateMaterial(shader, 0);
        otherMaterial = Material::CreateMaterial(shader, 0);
    }

    UIFixture::~UIFixture()
    {
        // Game objects go first, while the materials given to their renderers still exist, and the
        // shader goes after the materials made from it. Children are not in roots, since they go
        // with their parent.
        for (GameObject* root : roots)
            DestroyObjectHighLevel(root);
        Object::DestroyObject(material);
        Object::DestroyObject(otherMaterial);
        Object::DestroyObject(shader);
        // The device and screen are members of this fixture, so the globals must stop pointing at
        // them before it is gone.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        SetScreenManager(m_PreviousScreen);
    }

    // Markers share the call log with DrawBuffers, so a test can check which draws fall between a
    // begin and its end.
    void UIRecordingDevice::BeginProfileEvent(const ProfilerMarker* marker)
    {
        Record(std::string("BeginProfileEvent(") + marker->GetName() + ")");
    }

    void UIRecordingDevice::EndProfileEvent(const ProfilerMarker* marker)
    {
        Record(std::string("EndProfileEvent(") + marker->GetName() + ")");
    }

    GameObject& UIFixture::Object(const char* name, GameObject* parent, bool canvas, bool renderer)
    {
        GameObject& go = CreateGameObject(name, "RectTransform", canvas ? "Canvas" : nullptr,
            canvas ? (renderer ? "CanvasRenderer" : nullptr) : (renderer ? "CanvasRenderer" : nullptr), nullptr);
        // Without a canvas, the null in the canvas slot comes ahead of the renderer's name in the
        // call above, so the renderer is added here if it is not there yet.
        if (!canvas && renderer && go.QueryComponent<UI::CanvasRenderer>() == nullptr)
            AddComponent(go, TypeOf<UI::CanvasRenderer>());
        if (parent != nullptr)
            go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        else
            roots.push_back(&go);
        return go;
    }

    // Dereferences without a check: the object must have been made with canvas true.
    UI::Canvas& UIFixture::CanvasOf(GameObject& go)
    {
        return *go.QueryComponent<UI::Canvas>();
    }

    UI::CanvasRenderer& UIFixture::RendererOf(GameObject& go)
    {
        return *go.QueryComponent<UI::CanvasRenderer>();
    }

    void UIFixture::Quad(GameObject& go, float x, float y, float w, float h, ColorRGBA32 color, Material* useMaterial)
    {
        UI::CanvasRenderer& renderer = RendererOf(go);
        SharedMeshData* mesh = MakeQuadMesh(x, y, w, h, color);
        renderer.SetMesh(mesh);
        // Gives up the reference from MakeQuadMesh once the renderer has been handed the mesh.
        mesh->Release();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(useMaterial ? useMaterial : material, 0);
    }

    // Updates the batches first, then syncs the jobs of each canvas the manager lists, so a test
    // looks at the results after both steps.
    void UIFixture::Frame()
    {
        UI::CanvasManager::Get()->UpdateBatches();
        for (UI::Canvas* canvas : UI::CanvasManager::Get()->GetCanvases())
            canvas->SyncBatchJobs();
    }
}
