// Rebuilding the batches and geometry of a canvas of 1,000 quads on the OpenGL ES device after one
// element's colour changed, after every colour changed and after a change that runs the whole job
// chain, against writing the same 4,000 canvas vertices and 6,000 indices in a plain loop, in the
// same run.
#include <benchmark/benchmark.h>

#include "bench/BenchGLES.h"
#include "bench/BenchMain.h"
#include "bench/BenchObjectModel.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Measures how long a canvas takes to bring its batches up to date after changes of different
    // reach. One scene is built on first use and kept for the whole process, so colours set by one
    // benchmark are still there when the next begins. Each canvas iteration makes its change,
    // starts the rebuild and waits for its jobs. The plain loop needs neither scene nor device and
    // gives the floor to compare with. Without a device the canvas benchmarks report an error, and
    // the plain one still runs.
    constexpr int kElements = 1000;
    // Set by main before the run. The canvas benchmarks test it before they call Scene(), which
    // would otherwise build the scene without a device.
    bool s_CanvasBenchReady = false;

    struct CanvasBenchScene
    {
        UI::Canvas* canvas = nullptr;
        std::vector<UI::CanvasRenderer*> renderers;
        Material* material = nullptr;
    };

    // Makes one white 8 by 8 quad with its first corner at (x, y). The caller owns the reference
    // that Create returns and has to release it.
    SharedMeshData* BenchQuad(float x, float y)
    {
        SharedMeshData* mesh = SharedMeshData::Create(kMemDefault);
        const uint32_t channels = (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0);
        mesh->vertexData.Resize(4, channels, kVertexChannelsAll & ~channels, kVertexStreamsAllInStream0,
            kDefaultChannelFormats);
        const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer colors = mesh->vertexData.GetChannelData(kVertexColor, 0);
        const float corners[4][2] = {{x, y}, {x, y + 8}, {x + 8, y + 8}, {x + 8, y}};
        for (int v = 0; v < 4; ++v)
        {
            const float p[3] = {corners[v][0], corners[v][1], 0.0f};
            // The channels share one stream, so a vertex's position and colour lie side by side
            // and each channel is stepped by its stride, not by its own size.
            std::memcpy(positions.data + v * positions.stride, p, sizeof(p));
            const uint8_t white[4] = {255, 255, 255, 255};
            std::memcpy(colors.data + v * colors.stride, white, 4);
        }
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        // The index buffer is sized in bytes: 6 indices of 2 bytes make 12.
        mesh->indexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));
        mesh->subMeshes.resize_initialized(1);
        mesh->subMeshes[0] = SubMesh();
        mesh->subMeshes[0].indexCount = 6;
        mesh->subMeshes[0].vertexCount = 4;
        return mesh;
    }

    // Builds the scene on the first call and returns the same one afterwards. The benchmarks call
    // it before their loops, so the building is not timed.
    CanvasBenchScene& Scene()
    {
        static CanvasBenchScene scene;
        if (scene.canvas == nullptr)
        {
            Shader* shader = Shader::GetDefault();
            scene.material = Material::CreateMaterial(shader, 0);
            GameObject& root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
            scene.canvas = root.QueryComponent<UI::Canvas>();
            for (int i = 0; i < kElements; ++i)
            {
                GameObject& go = CreateGameObject("Quad", "RectTransform", "CanvasRenderer", nullptr);
                go.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>(), false);
                UI::CanvasRenderer* renderer = go.QueryComponent<UI::CanvasRenderer>();
                // 40 quads to a row make 25 rows. Quad 523 is in row 13, column 3, at (30, 130); a
                // step of 10 leaves a gap of 2 between quads 8 wide, so none overlap.
                const int row = i / 40;
                SharedMeshData* mesh = BenchQuad(float(i % 40) * 10.0f, float(row) * 10.0f);
                renderer->SetMesh(mesh);
                // Gives up the reference from BenchQuad now that the renderer has been given the
                // mesh.
                mesh->Release();
                renderer->SetMaterialCount(1);
                renderer->SetMaterial(scene.material, 0);
                scene.renderers.push_back(renderer);
            }
            // Does the first full build here, so the timed loops start from a canvas that already
            // has its batches.
            scene.canvas->UpdateBatches(false);
            scene.canvas->SyncBatchJobs();
        }
        return scene;
    }

    void Rebuild(CanvasBenchScene& scene)
    {
        scene.canvas->UpdateBatches(false);
        // Waiting here puts the jobs' work inside the iteration and ends it before the next change
        // to a renderer.
        scene.canvas->SyncBatchJobs();
    }

    void BM_Canvas_RebuildAfterOneColour(benchmark::State& state)
    {
        if (!s_CanvasBenchReady)
        {
            state.SkipWithError("no OpenGL ES device");
            return;
        }
        CanvasBenchScene& scene = Scene();
        float shade = 0.0f;
        for (auto _ : state)
        {
            // Climbs by 0.01 until it passes 0.5 and then returns to 0, so each iteration sets a
            // colour different from the one before.
            shade = shade > 0.5f ? 0.0f : shade + 0.01f;
            // Element 500, in the middle of the list: row 12, column 20.
            scene.renderers[kElements / 2]->SetColor(ColorRGBAf(shade, 1.0f, 1.0f, 1.0f));
            Rebuild(scene);
        }
        // Counts all 1,000 elements although one changed, which keeps the item rates of the
        // benchmarks comparable.
        state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
    }

    void BM_Canvas_RebuildAfterAllColours(benchmark::State& state)
    {
        if (!s_CanvasBenchReady)
        {
            state.SkipWithError("no OpenGL ES device");
            return;
        }
        CanvasBenchScene& scene = Scene();
        float shade = 0.0f;
        for (auto _ : state)
        {
            shade = shade > 0.5f ? 0.0f : shade + 0.01f;
            for (UI::CanvasRenderer* renderer : scene.renderers)
                renderer->SetColor(ColorRGBAf(shade, 1.0f, 1.0f, 1.0f));
            Rebuild(scene);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
    }

    // A change other than colour runs the whole job chain: instructions, depth sort, batches and
    // geometry.
    void BM_Canvas_RebuildWholeChain(benchmark::State& state)
    {
        if (!s_CanvasBenchReady)
        {
            state.SkipWithError("no OpenGL ES device");
            return;
        }
        CanvasBenchScene& scene = Scene();
        for (auto _ : state)
        {
            // Marked in each iteration, so that each rebuild has a change to work on.
            scene.canvas->SetRenderDataDirty(kCanvasRebuildGeometry);
            Rebuild(scene);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
    }

    // 24 bytes without padding: 12 of position, 4 of colour and 8 of texture coordinates.
    struct PlainVertex
    {
        float x, y, z;
        uint8_t rgba[4];
        float u, v;
    };

    // The same vertices and indices written in one loop: transform, tint, copy.
    void BM_Plain_WriteCanvasVertices(benchmark::State& state)
    {
        std::vector<PlainVertex> out(size_t(kElements) * 4);
        std::vector<uint16_t> indices(size_t(kElements) * 6);
        std::vector<float> source(size_t(kElements) * 8);
        for (int i = 0; i < kElements; ++i)
            for (int v = 0; v < 4; ++v)
            {
                // Eight floats per element, x and y in turn: vertex 3 of element 41 has its x at
                // 41 * 8 + 6 = 334 and its y at 335.
                source[size_t(i) * 8 + size_t(v) * 2] = float(i % 40) * 10.0f + float(v >> 1) * 8.0f;
                const int row = i / 40;
                source[size_t(i) * 8 + size_t(v) * 2 + 1] = float(row) * 10.0f + float(v & 1) * 8.0f;
            }
        // An identity matrix leaves the points where they are, but the multiplication is still
        // written out for each vertex, as a real transform would need.
        Matrix4x4f matrix = Matrix4x4f::identity;
        float shade = 0.0f;
        for (auto _ : state)
        {
            shade = shade > 0.5f ? 0.0f : shade + 0.01f;
            // Rounds to the nearest byte: a shade of 0.01 is 2.55 and becomes 3.
            const uint8_t r = uint8_t(std::lround(shade * 255.0f));
            for (int i = 0; i < kElements; ++i)
            {
                for (int v = 0; v < 4; ++v)
                {
                    PlainVertex& o = out[size_t(i) * 4 + size_t(v)];
                    const Vector3f p = matrix.MultiplyPoint3(Vector3f(source[size_t(i) * 8 + size_t(v) * 2],
                        source[size_t(i) * 8 + size_t(v) * 2 + 1], 0.0f));
                    o.x = p.x;
                    o.y = p.y;
                    o.z = p.z;
                    o.rgba[0] = r;
                    o.rgba[1] = o.rgba[2] = o.rgba[3] = 255;
                    o.u = o.v = 0.0f;
                }
                static const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
                for (int k = 0; k < 6; ++k)
                    indices[size_t(i) * 6 + size_t(k)] = uint16_t(quad[k] + i * 4);
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(indices.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
    }
}

BENCHMARK(BM_Plain_WriteCanvasVertices);
BENCHMARK(BM_Canvas_RebuildAfterAllColours);
BENCHMARK(BM_Canvas_RebuildAfterOneColour);
BENCHMARK(BM_Canvas_RebuildWholeChain);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    InitializeJobSystem();
    GfxDeviceGLES* device = CreateBenchDeviceGLES();
    // A missing device does not end the program; it only turns the canvas benchmarks into reported
    // errors.
    s_CanvasBenchReady = device != nullptr;
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Canvas_RebuildAfterOneColour", "BM_Canvas_RebuildAfterAllColours"},
            {"BM_Canvas_RebuildAfterAllColours", "BM_Plain_WriteCanvasVertices"},
            {"BM_Canvas_RebuildWholeChain", "BM_Plain_WriteCanvasVertices"}});
    StopJobSystem();
    DestroyJobSystem();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
