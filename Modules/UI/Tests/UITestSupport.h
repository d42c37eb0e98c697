// Test support for the canvas: a recording device that also records draws, a fixed screen, quad
// meshes, UI materials and canvas hierarchies.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

class GameObject;
class Material;
class Shader;

namespace UITests
{
    struct RecordedDraw
    {
        DrawBuffersRange range;
        Matrix4x4f projection;
        std::vector<uint8_t> vertices;  // the whole vertex buffer at the time of the draw
        std::vector<uint16_t> indices;
        // The last blend state set blends (any but one and zero).
        bool blended = false;
    };

    class UIRecordingDevice : public ShaderTestDevice
    {
    public:
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
            int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration) override;
        // Recorded among the calls as "BeginProfileEvent(NAME)" and "EndProfileEvent(NAME)".
        void BeginProfileEvent(const ProfilerMarker* marker) override;
        void EndProfileEvent(const ProfilerMarker* marker) override;
        std::vector<RecordedDraw> draws;
        std::map<GfxBuffer*, std::pair<uint8_t*, size_t>> mapped;
        // Every write gets fresh storage, as a device gives a buffer the GPU still reads: what the write leaves
        // out reads as 0xCD.
        bool freshStorageOnWrite = false;
    };

    class UITestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
        // A second display of 320 x 240; no others.
        bool GetDisplaySize(int32_t index, int32_t& width, int32_t& height) override
        {
            if (index != 1)
                return false;
            width = 320;
            height = 240;
            return true;
        }
    };

    // A quad (x, y)-(x + w, y + h) at z with one 8-bit colour, as two triangles.
    SharedMeshData* MakeQuadMesh(float x, float y, float w, float h, ColorRGBA32 color, float z = 0.0f);

    // Device, screen, shader and materials for one test; destroys what it made.
    class UIFixture
    {
    public:
        UIFixture();
        ~UIFixture();
        UIFixture(const UIFixture&) = delete;
        UIFixture& operator=(const UIFixture&) = delete;

        GameObject& Object(const char* name, GameObject* parent, bool canvas, bool renderer);
        UI::Canvas& CanvasOf(GameObject& go);
        UI::CanvasRenderer& RendererOf(GameObject& go);
        // Gives the renderer a quad mesh, the material and a colour.
        void Quad(GameObject& go, float x, float y, float w, float h, ColorRGBA32 color, Material* material = nullptr);
        void Frame();

        UIRecordingDevice device;
        UITestScreen screen;
        Shader* shader = nullptr;
        Material* material = nullptr;
        Material* otherMaterial = nullptr;
        std::vector<GameObject*> roots;

    private:
        ScreenManager* m_PreviousScreen;
    };

    void EnsureUIStarted();
}
