// 10,000 sprites of one atlas drawn per frame through the sprite path (render nodes prepared from
// the renderers, geometry copied with transform and colour into the dynamic buffer, merged into few
// draws) against one raw GL draw of the same quads from one vertex buffer uploaded once, in the same
// run on Mesa's EGL (surfaceless, llvmpipe). Each iteration ends with glFinish in both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchGLES.h"
#include "bench/BenchObjectModel.h"

namespace
{
    // Must equal kSpriteGrid squared for a full square grid. The raw draw uses 16-bit indices with
    // four vertices per sprite, so the count cannot pass 16384 there; 10000 sprites need 40000
    // vertices.
    const int kSpriteCount = 10000;
    const int kSpriteGrid = 100;

    // Position (object to clip through the world matrix), colour and UV, as the sprite output has them.
    const char* const kSpriteBenchProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
void main() { gl_Position = vec4(in_POSITION0.xy * 0.1, 0.0, 1.0); vs_COLOR0 = in_COLOR0 + vec4(in_TEXCOORD0, 0.0, 0.0) * 0.0; }
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vs_COLOR0; }
#endif
)";

    // State shared by both benchmarks, built once before they run and torn down after them. A null
    // device tells a benchmark to skip itself.
    struct SpriteBenchScene
    {
        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParameters* parameters = nullptr;
        RenderSurfaceHandle target;
        Texture2D* atlas = nullptr;
        Sprite* sprite = nullptr;
        std::vector<GameObject*> objects;
        // Points at components owned by the game objects in the list above, so the entries are
        // valid only until those objects are destroyed.
        std::vector<BaseRenderer*> renderers;
        // Kept between frames so that its storage is reused instead of being allocated in each
        // timed iteration.
        std::vector<int32_t> nodeIndices;
    };
    SpriteBenchScene g_Sprites;

    // Creates the device, the program, the target and then the sprites. It returns false as soon
    // as the device or the program cannot be created, before any game object exists.
    bool CreateSpriteBenchScene()
    {
        g_Sprites.device = CreateBenchDeviceGLES();
        if (g_Sprites.device == nullptr)
            return false;
        GfxDeviceGLES& device = *g_Sprites.device;
        g_Sprites.program = CreateBenchProgramGLES(device, kSpriteBenchProgram, g_Sprites.parameters);
        if (g_Sprites.program == nullptr)
            return false;
        // The 256x256 size is repeated in the viewports and in the pixel readback, and they have
        // to change together.
        g_Sprites.target = device.CreateRenderColorSurface(device.CreateTextureID(), 256, 256, 1, 1, -1, 2, 8, 0);
        device.SetRenderTargets(MakeRenderPassSetup(g_Sprites.target.object, nullptr));
        device.SetViewport(RectInt(0, 0, 256, 256));

        // One 64x64 atlas; every renderer shows the same 8x8 cell of it, on a 100x100 grid.
        g_Sprites.atlas = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        g_Sprites.atlas->InitTexture(64, 64, kTexFormatRGBA32);
        g_Sprites.sprite = static_cast<Sprite*>(
            Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The 8-texel cell at 100 texels per unit gives a quad 0.08 units wide, centred on its
        // pivot. The raw draw writes the same quad as corners at plus and minus 0.04.
        g_Sprites.sprite->Initialize(g_Sprites.atlas, Rectf(8, 8, 8, 8), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false,
            100.0f, -1.0f, nullptr, nullptr, false, nullptr);
        for (int i = 0; i < kSpriteCount; ++i)
        {
            GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
            // Columns and rows are 0.1 apart, starting at -5. Sprite 250 is column 50 of row 2, at
            // (0, -4.8). The shader scales by 0.1, so the grid covers about -0.5 to 0.5 in clip
            // space, the middle of the target.
            go.QueryTransform()->SetLocalPosition(
                Vector3f(float(i % kSpriteGrid) * 0.1f - 5.0f, float(int(i / kSpriteGrid)) * 0.1f - 5.0f, 0.0f));
            SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
            renderer.SetSprite(g_Sprites.sprite);
            // In bytes this is 255, 128, 64, 255, the colour the raw vertices carry.
            renderer.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
            g_Sprites.objects.push_back(&go);
            g_Sprites.renderers.push_back(&renderer);
        }
        return true;
    }

    // Tears down users before what they use: the game objects with their renderers, then the
    // sprite, then the atlas, then the device resources, and the device itself last. Without a
    // device it stops after the objects.
    void DestroySpriteBenchScene()
    {
        for (GameObject* go : g_Sprites.objects)
            DestroyObjectHighLevel(go);
        if (g_Sprites.sprite)
            Object::DestroyObject(g_Sprites.sprite);
        if (g_Sprites.atlas)
            Object::DestroyObject(g_Sprites.atlas);
        GfxDeviceGLES* device = g_Sprites.device;
        if (device == nullptr)
            return;
        device->DestroyRenderSurface(g_Sprites.target);
        device->DestroyGpuProgram(g_Sprites.program);
        device->DestroyGpuProgramParameters(g_Sprites.parameters);
        DestroyGfxDevice();
    }

    void UseSpriteBenchProgram()
    {
        // Every run draws into the target (the device may have gone back to the default one since),
        // both faces, as the raw draw shares this state.
        GfxDeviceGLES& device = *g_Sprites.device;
        device.SetRenderTargets(MakeRenderPassSetup(g_Sprites.target.object, nullptr));
        device.SetViewport(RectInt(0, 0, 256, 256));
        GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
        noCull.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(noCull));
        // Indexed by shader stage. Only the vertex slot is filled, because the one GL program
        // holds both the vertex and the fragment stage.
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* data[kShaderTypeCount] = {};
        programs[kShaderVertex] = g_Sprites.program;
        parameters[kShaderVertex] = g_Sprites.parameters;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        g_Sprites.parameters->PrepareValues(nullptr, nullptr, values, 0, nullptr, nullptr);
        // Taken after PrepareValues, which may reallocate the array. The array has to stay alive
        // until SetShadersThreadable has been called with this pointer.
        data[kShaderVertex] = values.data();
        g_Sprites.device->SetShadersThreadable(programs, parameters, data);
    }

    // Cleared before a run, the target must hold the sprites' pixels after it.
    void ClearSpriteTarget(ApiGLES& api)
    {
        // Alpha is cleared to zero because the check after the run counts pixels with non-zero
        // alpha as drawn.
        api.glClearColor(0, 0, 0, 0);
        api.glClear(GL_COLOR_BUFFER_BIT);
    }

    // Reads the target back and fails the run if too few pixels were covered, so that a benchmark
    // which draws nothing cannot report a good time. It is called after the timed loop, as the
    // readback is slow.
    void CheckSpritesDrawn(benchmark::State& state, ApiGLES& api)
    {
        GLint drawn = 0, read = 0;
        api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
        api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        // glReadPixels reads from the read framebuffer, so the one being drawn into is bound there
        // for the readback and the former binding is restored afterwards.
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
        std::vector<uint8_t> pixels(256 * 256 * 4);
        api.glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        size_t lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i + 3] != 0 ? 1 : 0;
        // A sprite is about one pixel wide (0.08 * 0.1 * 128 = 1.02), so the full grid should
        // light roughly 10000 pixels. The limit is a tenth of that, which leaves room for
        // rasterisation differences.
        if (lit < 1000)
            state.SkipWithError("the sprites were not drawn");
    }

    // One frame of the sprite path: nodes from the renderers, then every node drawn.
    void DrawSpriteFrame(RenderNodeQueue& queue)
    {
        // As a camera's render starts: renderers whose transforms changed take their new matrices.
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        // The caller reuses one queue for all its frames; without this the nodes of the previous
        // frame would be drawn again.
        queue.Clear();
        SpriteNodePrepareContext prepare;
        prepare.renderers = g_Sprites.renderers.data();
        prepare.count = int32_t(g_Sprites.renderers.size());
        prepare.queue = &queue;
        PrepareSpriteRenderNodes(prepare);
        // The draw takes a list of node indices. Here it is simply 0, 1, 2 and so on, which draws
        // the whole queue in the order it was prepared.
        g_Sprites.nodeIndices.resize(queue.size());
        for (size_t i = 0; i < queue.size(); ++i)
            g_Sprites.nodeIndices[i] = int32_t(i);
        UseSpriteBenchProgram();
        // The mask names the three inputs the bench shader declares: position, colour and UV.
        DrawSpriteRenderNodes(queue, g_Sprites.nodeIndices.data(), int32_t(g_Sprites.nodeIndices.size()),
            (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0), true);
    }
}

// The lower bound for the sprite path: the quads are built and uploaded before timing, so an
// iteration is one indexed draw and a wait. It sets no target, viewport or cull mode of its own
// and relies on the device calls made before the raw ones.
static void BM_Baseline_RawGL_OneBufferOf10000Sprites(benchmark::State& state)
{
    if (g_Sprites.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Sprites.device;
    ApiGLES& api = device.GetApi();
    // The same output the sprite path writes, laid out once.
    RenderNodeQueue queue;
    DrawSpriteFrame(queue);
    api.glFinish();
    // 24 bytes without padding: position at 0, colour at 12, UV at 16. The attribute pointers
    // below repeat these offsets as literals, so a change of layout must be made in both places.
    struct Vertex
    {
        float position[3];
        uint8_t color[4];
        float uv[2];
    };
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    for (int i = 0; i < kSpriteCount; ++i)
    {
        const float x = float(i % kSpriteGrid) * 0.1f - 5.0f, y = float(int(i / kSpriteGrid)) * 0.1f - 5.0f;
        // Top left, top right, bottom left, bottom right. The UV expressions below follow this
        // order: c & 1 picks the right side and c < 2 the top.
        const float corners[4][2] = {{-0.04f, 0.04f}, {0.04f, 0.04f}, {-0.04f, -0.04f}, {0.04f, -0.04f}};
        const uint32_t base = uint32_t(vertices.size());
        for (int c = 0; c < 4; ++c)
            vertices.push_back(
                Vertex{{x + corners[c][0], y + corners[c][1], 0}, {255, 128, 64, 255}, {float(c & 1), float(c < 2)}});
        // Two triangles sharing the edge between corners 1 and 2. Sprite 1 starts at vertex 4 and
        // gets 4, 5, 6, 6, 5, 7.
        for (uint16_t offset : {0, 1, 2, 2, 1, 3})
            indices.push_back(uint16_t(base + offset));
    }
    UseSpriteBenchProgram();
    GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    api.glGenVertexArrays(1, &vertexArray);
    api.glBindVertexArray(vertexArray);
    api.glGenBuffers(1, &vertexBuffer);
    api.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    api.glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(), GL_STATIC_DRAW);
    api.glEnableVertexAttribArray(0);
    api.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    api.glEnableVertexAttribArray(1);
    // GL_TRUE normalises the bytes to 0..1, so 128 reaches the shader as about 0.5.
    api.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    api.glEnableVertexAttribArray(2);
    api.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    api.glGenBuffers(1, &indexBuffer);
    // Bound while the vertex array is bound, which records the index buffer in it for the draws
    // below.
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
    api.glUseProgram(g_Sprites.program->GetCurrentVariant().program);
    // Six indices per sprite, 60000 in one call. The null pointer means offset 0 in the bound
    // index buffer.
    auto draw = [&] { api.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr); };
    // An untimed first draw, finished before the loop, keeps the cost of the upload and first use
    // out of the measurement. The clear after it ensures that the pixels checked later come from
    // the timed draws.
    draw();
    api.glFinish();
    ClearSpriteTarget(api);
    for (auto _ : state)
    {
        draw();
        api.glFinish();
    }
    CheckSpritesDrawn(state, api);
    api.glDeleteBuffers(1, &vertexBuffer);
    api.glDeleteBuffers(1, &indexBuffer);
    api.glDeleteVertexArrays(1, &vertexArray);
    // The raw calls changed bindings and the program without the device knowing, so its record of
    // the GL state has to be dropped before the next benchmark draws through it.
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kSpriteCount);
}
BENCHMARK(BM_Baseline_RawGL_OneBufferOf10000Sprites)->Unit(benchmark::kMillisecond);

// Times the whole sprite path in each iteration, including the renderer update, node preparation
// and geometry copy, where the baseline only repeats its draw.
static void BM_SpritePath_10000Sprites(benchmark::State& state)
{
    if (g_Sprites.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Sprites.device;
    RenderNodeQueue queue;
    DrawSpriteFrame(queue);  // warm-up: the dynamic buffer reaches its size
    device.GetApi().glFinish();
    ClearSpriteTarget(device.GetApi());
    // Read after the warm-up frame so that its draws are not counted.
    const uint64_t before = device.GetFrameStats().drawCalls;
    for (auto _ : state)
    {
        DrawSpriteFrame(queue);
        EndBenchFrameGLES(device);
        device.GetApi().glFinish();
    }
    CheckSpritesDrawn(state, device.GetApi());
    // The average over the timed frames: 300 more draw calls after 100 iterations would give 3.
    // The lower limit of 1 avoids dividing by zero.
    state.counters["draws_per_frame"] = double(device.GetFrameStats().drawCalls - before) /
        double(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * kSpriteCount);
}
BENCHMARK(BM_SpritePath_10000Sprites)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Asks llvmpipe for two rasteriser threads, and must come before the device is created to take
    // effect. The final 0 keeps a value already set in the environment.
    setenv("LP_NUM_THREADS", "2", 0);
    // Has to precede the scene, which produces textures, sprites and game objects through the
    // object model.
    StartObjectModelForBenchmarks();
    const bool ready = CreateSpriteBenchScene();
    RunGLESBenchmarks(&argc, argv, ready,
        {{"BM_SpritePath_10000Sprites", "BM_Baseline_RawGL_OneBufferOf10000Sprites"}});
    // The scene goes before the global cleanups, because destroying its objects still needs the
    // object model.
    DestroySpriteBenchScene();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
