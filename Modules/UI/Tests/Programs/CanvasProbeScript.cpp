// The script of the canvas test player: on Awake it gives every canvas renderer of the scene a
// coloured rectangle (the managed UI graphics that would make them are not built yet). The
// renderer's game object name holds the rectangle: "Rect X Y W H R G B".
#include <cstdio>
#include <cstring>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"

namespace CanvasProbes
{
    struct CanvasProbe : LudexEngine::MonoBehaviour
    {
        void Awake();
    };

    namespace
    {
        // Builds a four-vertex quad with (x, y) as its bottom left corner. The caller owns the
        // returned reference and must release it.
        SharedMeshData* ProbeRectangle(float x, float y, float w, float h, ColorRGBA32 color)
        {
            SharedMeshData* mesh = SharedMeshData::Create(kMemDefault);
            const uint32_t channels = (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0);
            // All channels share stream 0, so positions and colours are interleaved and must be
            // stepped through by stride, not by element size.
            mesh->vertexData.Resize(4, channels, kVertexChannelsAll & ~channels, kVertexStreamsAllInStream0,
                kDefaultChannelFormats);
            const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
            const StridedPointer colors = mesh->vertexData.GetChannelData(kVertexColor, 0);
            // The corners run bottom left, top left, top right, bottom right. For -50 -50 100 100
            // that is (-50,-50), (-50,50), (50,50), (50,-50).
            const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
            for (int v = 0; v < 4; ++v)
            {
                const float p[3] = {corners[v][0], corners[v][1], 0.0f};
                std::memcpy(positions.data + v * positions.stride, p, sizeof(p));
                std::memcpy(colors.data + v * colors.stride, &color, 4);
            }
            // Two triangles share the diagonal from corner 0 to corner 2.
            const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
            // The index buffer is sized in bytes: six 16-bit indices take 12.
            mesh->indexBuffer.resize_uninitialized(sizeof(indices));
            std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));
            mesh->subMeshes.resize_initialized(1);
            mesh->subMeshes[0] = SubMesh();
            mesh->subMeshes[0].indexCount = 6;
            mesh->subMeshes[0].vertexCount = 4;
            return mesh;
        }
    }

    void CanvasProbe::Awake()
    {
        dynamic_array<::Object*> renderers(kMemTempAlloc);
        ::Object::FindObjectsOfType(TypeOf<UI::CanvasRenderer>(), renderers);
        int given = 0;
        for (::Object* object : renderers)
        {
            auto* renderer = static_cast<UI::CanvasRenderer*>(object);
            float x, y, w, h;
            int r, g, b;
            // All seven fields must parse, otherwise some variables would be read unset. A
            // renderer whose name doesn't fit is skipped and not counted.
            if (std::sscanf(renderer->GetGameObject().GetName(), "Rect %f %f %f %f %d %d %d", &x, &y, &w, &h, &r, &g,
                    &b) != 7)
                continue;
            // The casts keep only the low byte, so a colour value of 256 would become 0. Alpha is
            // always opaque.
            SharedMeshData* mesh = ProbeRectangle(x, y, w, h, ColorRGBA32(uint8_t(r), uint8_t(g), uint8_t(b), 255));
            renderer->SetMesh(mesh);
            // Drops the reference from Create once the renderer has been given the mesh; the mesh
            // isn't touched here afterwards.
            mesh->Release();
            // The slot count is set first, so that slot 0 exists when the material is assigned.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(UI::Canvas::GetDefaultCanvasMaterial(), 0);
            renderer->SetTexture(GetWhiteTexture());
            ++given;
        }
        char text[64];
        // With the three rectangles of the bundle this logs "canvas probe gave 3 rectangles". The
        // count is logged even when it is zero.
        std::snprintf(text, sizeof(text), "canvas probe gave %d rectangles", given);
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }
}

// This assembly name has to equal the one the bundle adds to the assembly list and gives to its
// MonoScript.
OSTREL_NAMESPACE(CanvasProbes, "CanvasProbes.dll")

// clang-format off
OSTREL_CLASS(CanvasProbes::CanvasProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_METHOD(Awake)
}
