// The canvas end to end on the recording device: element order with nested canvases and pop
// instructions, depths and batches, the geometry written, overlay draws, groups and the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/UI/BatchGenerator.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Modules/UI/UIJobs.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using namespace UITests;

namespace
{
    // Mirrors the bytes of one vertex when no extra channels are chosen: 12 of position, 4 of
    // colour and 8 of texture coordinate. The order of the fields has to follow what the geometry
    // writer puts out, since VertexAt copies raw bytes into it.
    struct CanvasVertex
    {
        float x, y, z;
        uint8_t r, g, b, a;
        float u, v;
    };
    // VertexAt steps and copies by a literal 24, so a padded or extended struct would read the
    // wrong bytes without any other sign.
    static_assert(sizeof(CanvasVertex) == 24, "the base canvas vertex");

    // The index counts from the start of the recorded vertex bytes and not from the draw's
    // baseVertex, so a draw with base vertex 12 has its first vertex at index 12. There is no
    // range check: the callers keep the index below vertices.size() / 24.
    CanvasVertex VertexAt(const RecordedDraw& draw, uint32_t index)
    {
        CanvasVertex v;
        std::memcpy(&v, draw.vertices.data() + size_t(index) * 24, 24);
        return v;
    }

    class CanvasDrawTest : public ::testing::Test
    {
    protected:
        // GoogleTest builds a new fixture object for each test, so objects, recorded draws and
        // device calls do not carry over through this member.
        UIFixture f;
    };
}

// Builds Root with the children A (holding A1), Nested (holding B and C) and D, then follows that
// tree through three stages: the depths given to the renderers, the parent's element and batch
// lists, and the draws recorded by the device.
TEST_F(CanvasDrawTest, NestedCanvasKeepsElementOrderAndDrawsBetweenItsParentsBatches)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    GameObject& a = f.Object("A", &root, false, true);
    GameObject& a1 = f.Object("A1", &a, false, true);
    GameObject& nested = f.Object("Nested", &root, true, false);
    GameObject& b = f.Object("B", &nested, false, true);
    GameObject& c = f.Object("C", &nested, false, true);
    GameObject& d = f.Object("D", &root, false, true);
    f.Quad(a, 0, 0, 10, 10, ColorRGBA32(255, 0, 0, 255));
    // The pop instruction draws A a second time, after its children. It gets the same material as
    // A and A1, so that all three can share one batch.
    f.RendererOf(a).SetHasPopInstruction(true);
    f.RendererOf(a).SetPopMaterialCount(1);
    f.RendererOf(a).SetPopMaterial(f.material, 0);
    f.Quad(a1, 2, 2, 4, 4, ColorRGBA32(0, 255, 0, 255));
    f.Quad(b, 20, 0, 10, 10, ColorRGBA32(0, 0, 255, 255));
    f.Quad(c, 40, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    f.Quad(d, 60, 0, 10, 10, ColorRGBA32(255, 0, 0, 255));
    UI::CanvasGroup* group = static_cast<UI::CanvasGroup*>(AddComponent(nested, TypeOf<UI::CanvasGroup>()));
    // The group sits on the nested canvas, so it fades only B and C: 255 x 0.5 = 127.5, written as
    // 128.
    group->SetAlpha(0.5f);

    UI::Canvas& rootCanvas = f.CanvasOf(root);
    UI::Canvas& nestedCanvas = f.CanvasOf(nested);
    ASSERT_EQ(nestedCanvas.GetParentCanvas(), &rootCanvas);
    // A render order equal to the length of the list means the canvas is not listed by the
    // manager. A nested canvas is drawn by its parent, so it has no place of its own.
    ASSERT_EQ(UI::CanvasManager::Get()->GetRenderOrder(nestedCanvas),
        int(UI::CanvasManager::Get()->GetCanvases().size()));
    f.Frame();

    // Parent, child, parent's pop, the nested canvas's renderers, then the last sibling.
    EXPECT_EQ(f.RendererOf(a).GetAbsoluteDepth(), 0);
    EXPECT_EQ(f.RendererOf(a1).GetAbsoluteDepth(), 1);
    EXPECT_EQ(f.RendererOf(a).GetPopSlot().absoluteDepth, 2);
    EXPECT_EQ(f.RendererOf(b).GetAbsoluteDepth(), 3);
    EXPECT_EQ(f.RendererOf(c).GetAbsoluteDepth(), 4);
    EXPECT_EQ(f.RendererOf(d).GetAbsoluteDepth(), 5);
    EXPECT_EQ(nestedCanvas.GetSiblingOrder(), 0.0f);
    // The five are A, A1, A's pop, the nested canvas and D. B and C are elements of the nested
    // canvas, which stands here as the single entry 3.
    ASSERT_EQ(rootCanvas.GetRenderData().elements.size(), 5u);
    EXPECT_TRUE(rootCanvas.GetRenderData().elements[3].isNestedCanvas);
    // Four quads of 4 vertices: A, A1, A's pop and D. The nested canvas adds nothing, as its
    // vertices are in its own buffers.
    EXPECT_EQ(rootCanvas.GetRenderData().vertexTotal, 16u);

    // Kind 1 marks a nested canvas. It splits the parent's run in two even though D has the same
    // material as A, because D has to be drawn after B and C.
    const CanvasBatchData& batches = rootCanvas.GetBatchData();
    ASSERT_EQ(batches.batches.size(), 3u);
    EXPECT_EQ(batches.batches[0].kind, 0);
    EXPECT_EQ(batches.batches[1].kind, 1);
    EXPECT_EQ(batches.batches[2].kind, 0);

    f.device.draws.clear();
    UI::CanvasManager::Get()->RenderOverlays(0);
    ASSERT_EQ(f.device.draws.size(), 3u);
    // The parent's first batch: A, A1 and A's pop in one sub-batch.
    EXPECT_EQ(f.device.draws[0].range.indexCount, 18u);
    EXPECT_EQ(f.device.draws[0].range.baseVertex, 0u);
    // The nested canvas between them, from its own buffers, faded by its group.
    EXPECT_EQ(f.device.draws[1].range.indexCount, 12u);
    // B and C share a material and form one draw of 2 x 6 indices. Its vertex 0 is the first
    // corner of B, blue and at x = 20.
    EXPECT_EQ(VertexAt(f.device.draws[1], 0).b, 255);
    EXPECT_EQ(VertexAt(f.device.draws[1], 0).a, 128);
    EXPECT_EQ(VertexAt(f.device.draws[1], 0).x, 20.0f);
    // The last sibling after it, from the parent's buffers past the first batch.
    EXPECT_EQ(f.device.draws[2].range.indexCount, 6u);
    // The first batch used 18 indices of 2 bytes, which gives byte 36, and 3 quads of 4 vertices,
    // which gives base vertex 12.
    EXPECT_EQ(f.device.draws[2].range.firstIndexByte, 36u);
    EXPECT_EQ(f.device.draws[2].range.baseVertex, 12u);
    const RecordedDraw& last = f.device.draws[2];
    EXPECT_EQ(VertexAt(last, 12).x, 60.0f);
    EXPECT_EQ(VertexAt(last, 12).r, 255);
    // Indices count from the batch's base vertex, so D's start again at 0. A quad is written as 0,
    // 1, 2, 2, 3, 0, which puts the 3 at 18 + 4 = 22.
    EXPECT_EQ(last.indices[18], 0);
    EXPECT_EQ(last.indices[22], 3);
    // Overlay projection: the display's orthographic box times the root's placement at its centre.
    const Vector3f corner = last.projection.MultiplyPoint3(Vector3f(-100.0f, -50.0f, 0.0f));
    // The display is 200 x 100 with the canvas origin at its centre, so (-100, -50) is its lower
    // left corner and lands on (-1, -1).
    EXPECT_NEAR(corner.x, -1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-5f);
}

// Setters only mark the renderer or log an error; the canvas's totals and batches follow at the
// next frame. Each block therefore changes the renderer, runs a frame and reads the canvas.
TEST_F(CanvasDrawTest, ChangesReachTheElementOnlyThroughTheNextUpdate)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    GameObject& a = f.Object("A", &root, false, true);
    f.Quad(a, 0, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    f.Frame();
    UI::CanvasRenderer& renderer = f.RendererOf(a);
    UI::Canvas& canvas = f.CanvasOf(root);
    EXPECT_EQ(renderer.GetDirty(), 0);

    // The same colour still dirties; the same material does not.
    renderer.SetColor(ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(renderer.GetDirty(), UI::kDirtyColor);
    // The mask is compared whole, so this also shows that setting the material added no bit beside
    // the colour bit from above.
    renderer.SetMaterial(f.material, 0);
    EXPECT_EQ(renderer.GetDirty(), UI::kDirtyColor);
    {
        LogCapture log;
        // The renderer has one material slot, so index 1 is already one past the end. Both calls
        // are refused with an error each.
        renderer.SetMaterial(f.material, 1);
        renderer.SetMaterial(f.material, -1);
        ASSERT_EQ(log.Entries().size(), 2u);
        EXPECT_EQ(log.Entries()[0].message, "Failed setting material. Index is out of bounds.");
    }
    renderer.SetColor(ColorRGBAf(0, 0, 0, 0));
    f.Frame();
    // A colour alpha of 0 draws nothing; culling removes the renderer from the totals.
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 0u);
    renderer.SetColor(ColorRGBAf(1, 1, 1, 1));
    // The colour is visible again, so the empty totals after the next frame come from culling
    // alone.
    renderer.SetCull(true);
    f.Frame();
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 0u);
    EXPECT_EQ(canvas.GetBatchData().batches.size(), 0u);
    renderer.SetCull(false);
    // The pop repeats the quad, which doubles the counts to 2 x 4 vertices and 2 x 6 indices. The
    // totals include it although this test sets no pop material.
    renderer.SetHasPopInstruction(true);
    f.Frame();
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 8u);
    EXPECT_EQ(canvas.GetRenderData().indexTotal, 12u);
}

// Compares the vertex bytes of recorded draws around a colour change, first against the bytes
// before it and then against those of a forced full rebuild. The elements are quad 0, its pop,
// quad 1 and quad 2, so they own vertices 0-3, 4-7, 8-11 and 12-15.
TEST_F(CanvasDrawTest, ColourOnlyChangeRewritesThePlacedVerticesWithoutARebuild)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    GameObject* quads[3];
    for (int i = 0; i < 3; ++i)
    {
        quads[i] = &f.Object("Q", &root, false, true);
        f.Quad(*quads[i], float(i) * 20.0f, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    }
    UI::CanvasRenderer& pop = f.RendererOf(*quads[0]);
    pop.SetHasPopInstruction(true);
    pop.SetPopMaterialCount(1);
    pop.SetPopMaterial(f.material, 0);
    f.Frame();
    UI::Canvas& canvas = f.CanvasOf(root);
    const CanvasBatchData& data = canvas.GetBatchData();
    // Without valid placements the canvas has no record of where each element's vertices went, and
    // the partial write tested below could not be made.
    ASSERT_TRUE(data.placementsValid);
    // Copied because data refers to the canvas's live batches; reading the size later on both
    // sides would compare it with itself.
    const size_t batches = data.batches.size();
    // Draws without running a frame, so it shows the buffers as the last frame left them. The
    // result is a copy and outlives the next clearing of the draws. If nothing was drawn it is an
    // empty record, which the size checks then catch.
    auto drawn = [&]() {
        f.device.draws.clear();
        UI::CanvasManager::Get()->RenderOverlays(0);
        return f.device.draws.empty() ? RecordedDraw() : f.device.draws[0];
    };
    const RecordedDraw before = drawn();
    ASSERT_EQ(before.vertices.size(), 16u * 24u);

    // The middle quad (vertices 8-11, after the first quad and its pop) only: one write of the placed
    // vertices, the same batches, every other vertex as it was.
    f.RendererOf(*quads[1]).SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f));
    // The device's log only grows here, so its length is noted and the earlier calls are cut off
    // below, leaving those made by this one frame.
    const size_t callsBefore = f.device.Calls().size();
    f.Frame();
    std::vector<std::string> calls = f.device.Calls();
    calls.erase(calls.begin(), calls.begin() + long(callsBefore));
    // 384 is 16 vertices x 24 bytes. The write opens the whole vertex range and not just the 96
    // bytes of the changed quad, so the unchanged vertices have to come out right as well.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "BeginBufferWrite(0,384)"), 1) << ::testing::PrintToString(calls);
    EXPECT_EQ(data.batches.size(), batches);
    const RecordedDraw after = drawn();
    ASSERT_EQ(after.vertices.size(), before.vertices.size());
    for (uint32_t v = 0; v < 16; ++v)
    {
        const CanvasVertex a = VertexAt(before, v), b = VertexAt(after, v);
        EXPECT_EQ(a.x, b.x) << v;
        // Only the middle quad takes the new colour: red 1 becomes 255, green 0 stays 0 and alpha
        // 0.5 becomes 128. The other twelve vertices are compared byte for byte.
        if (v >= 8 && v < 12)
        {
            EXPECT_EQ(b.r, 255) << v;
            EXPECT_EQ(b.g, 0) << v;
            EXPECT_EQ(b.a, 128) << v;
        }
        else
            EXPECT_TRUE(std::equal(before.vertices.begin() + long(v) * 24, before.vertices.begin() + long(v + 1) * 24,
                after.vertices.begin() + long(v) * 24))
                << v;
    }

    // The renderer with a pop element: both of its elements change, and match a full rebuild.
    pop.SetColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    f.Frame();
    const RecordedDraw partial = drawn();
    // Nothing but the path changes here: the colours are those of the partial update, and the flag
    // makes the next frame build all geometry again, which gives the reference to compare with.
    canvas.SetRenderDataDirty(kCanvasRebuildGeometry);
    f.Frame();
    const RecordedDraw full = drawn();
    ASSERT_EQ(partial.vertices.size(), full.vertices.size());
    EXPECT_EQ(partial.vertices, full.vertices);
    // Vertex 4 is the first one of the pop element. Checking it shows that the colour reached the
    // pop and not only the quad itself.
    EXPECT_EQ(VertexAt(full, 4).b, 255);
    EXPECT_EQ(VertexAt(full, 4).r, 0);

    // A colour that hides the element rebuilds: its quad leaves the geometry.
    f.RendererOf(*quads[2]).SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f));
    f.Frame();
    // Three elements are left, quad 0, its pop and quad 1, with 6 indices each.
    EXPECT_EQ(drawn().range.indexCount, 18u);
}

// A button made non-interactable every frame changes its graphic's tint every frame. When the device hands
// each write fresh storage (it does for a buffer the GPU still draws from), the canvas still draws every element.
TEST_F(CanvasDrawTest, ATintChangedEveryFrameKeepsTheWholeCanvasWhenWritesGetFreshStorage)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    // Eight quads, so one changed element is a small share of the canvas.
    GameObject* quads[8];
    for (int i = 0; i < 8; ++i)
    {
        quads[i] = &f.Object("Q", &root, false, true);
        f.Quad(*quads[i], float(i) * 20.0f, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    }
    f.Frame();
    auto drawn = [&]() {
        f.device.draws.clear();
        UI::CanvasManager::Get()->RenderOverlays(0);
        return f.device.draws.empty() ? RecordedDraw() : f.device.draws[0];
    };
    // Taken before fresh storage is switched on, so the positions compared in the loop come from
    // an ordinary full build.
    const RecordedDraw before = drawn();
    ASSERT_EQ(before.vertices.size(), 32u * 24u);
    // Set after the first build, so it affects only the colour updates. From here a write cannot
    // count on the old bytes still being in the buffer, and an update that filled in just the
    // changed quad would lose the other seven.
    f.device.freshStorageOnWrite = true;
    for (int frame = 0; frame < 4; ++frame)
    {
        // The quads start white, so the series has to begin with 0.5. Going 0.5, 1, 0.5, 1 gives
        // each frame a colour different from the one before.
        const float tint = frame % 2 == 0 ? 0.5f : 1.0f;
        f.RendererOf(*quads[3]).SetColor(ColorRGBAf(tint, tint, tint, 1.0f));
        f.Frame();
        const RecordedDraw after = drawn();
        ASSERT_EQ(after.vertices.size(), before.vertices.size()) << frame;
        for (uint32_t v = 0; v < 32; ++v)
        {
            const CanvasVertex a = VertexAt(before, v), b = VertexAt(after, v);
            EXPECT_EQ(a.x, b.x) << frame << " " << v;
            EXPECT_EQ(a.y, b.y) << frame << " " << v;
            // Quad 3 owns vertices 12 to 15. With a tint of 0.5 the red is 127.5, which lround
            // takes up to 128; all other vertices keep 255.
            EXPECT_EQ(v >= 12 && v < 16 ? uint8_t(std::lround(tint * 255.0f)) : 255, b.r) << frame << " " << v;
            EXPECT_EQ(255, b.a) << frame << " " << v;
        }
    }
}

// Alternating materials sort the placements out of element order, and one element draws its quad twice as two
// submeshes of different materials; each set of colour changes is patched in one vertex write (no index write,
// so no rebuild) and draws what a full rebuild draws.
TEST_F(CanvasDrawTest, ColourChangesAfterAFullBuildDrawWhatAFullRebuildDraws)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas& canvas = f.CanvasOf(root);
    GameObject* quads[5];
    // Quads 0, 2 and 4 get one material and 1 and 3 the other. They are 10 wide and 20 apart, so
    // none overlap and sorting by material is free to move them out of element order.
    for (int i = 0; i < 5; ++i)
    {
        quads[i] = &f.Object("Q", &root, false, true);
        f.Quad(*quads[i], float(i) * 20.0f, 0, 10, 10, ColorRGBA32(255, 255, 255, 255),
            i % 2 == 0 ? f.material : f.otherMaterial);
    }
    // The pop material differs from quad 1's own, so the quad and its pop can land in different
    // batches and one colour change has to reach both places.
    UI::CanvasRenderer& pop = f.RendererOf(*quads[1]);
    pop.SetHasPopInstruction(true);
    pop.SetPopMaterialCount(1);
    pop.SetPopMaterial(f.material, 0);
    SharedMeshData* twice = MakeQuadMesh(40, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    // Both submeshes name the same vertices and indices, yet each gets its own copy in the
    // canvas's buffers, because they are drawn with different materials.
    twice->subMeshes.push_back(twice->subMeshes[0]);
    UI::CanvasRenderer& twoSubMeshes = f.RendererOf(*quads[2]);
    twoSubMeshes.SetMesh(twice);
    twice->Release();
    // The count is raised first because a material index at or past the count is refused.
    twoSubMeshes.SetMaterialCount(2);
    twoSubMeshes.SetMaterial(f.otherMaterial, 1);
    f.Frame();
    // The two materials give more than one draw, so this returns them all, as a copy that later
    // clearing does not touch.
    auto drawn = [&]() {
        f.device.draws.clear();
        UI::CanvasManager::Get()->RenderOverlays(0);
        return f.device.draws;
    };
    // Seven placements of 4 vertices: five quads, the pop of quad 1 and the second submesh of quad
    // 2.
    ASSERT_EQ(canvas.GetRenderData().vertexTotal, 28u);
    // The cases cover a plain quad, the one with the pop, the one with two submeshes, several
    // given out of order, and all at once. None uses an alpha of 0, since hiding an element forces
    // a rebuild and would break the single-write check.
    const struct
    {
        std::vector<int> changed;
        ColorRGBAf color;
    } cases[] = {
        {{3}, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f)},
        {{1}, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f)},
        {{2}, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f)},
        {{4, 0, 3}, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)},
        {{0, 1, 2, 3, 4}, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        const std::vector<RecordedDraw> before = drawn();
        for (int i : c.changed)
            f.RendererOf(*quads[i]).SetColor(c.color);
        const size_t callsBefore = f.device.Calls().size();
        f.Frame();
        std::vector<std::string> calls = f.device.Calls();
        calls.erase(calls.begin(), calls.begin() + long(callsBefore));
        // Matches by prefix, so a write of any range counts. A second one would be the index
        // buffer of a rebuild.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                      [](const std::string& call) { return call.rfind("BeginBufferWrite", 0) == 0; }),
            1)
            << ::testing::PrintToString(calls);
        const std::vector<RecordedDraw> patched = drawn();
        canvas.SetRenderDataDirty(kCanvasRebuildGeometry);
        f.Frame();
        const std::vector<RecordedDraw> rebuilt = drawn();
        ASSERT_EQ(patched.size(), rebuilt.size()) << c.changed.size();
        for (size_t d = 0; d < patched.size(); ++d)
        {
            EXPECT_EQ(patched[d].range.firstIndexByte, rebuilt[d].range.firstIndexByte);
            EXPECT_EQ(patched[d].range.indexCount, rebuilt[d].range.indexCount);
            EXPECT_EQ(patched[d].range.baseVertex, rebuilt[d].range.baseVertex);
            EXPECT_EQ(patched[d].vertices, rebuilt[d].vertices) << c.changed.size() << " " << d;
            EXPECT_EQ(patched[d].indices, rebuilt[d].indices);
        }
        // Guards the comparison above: if the colours had never reached the vertices, the patched
        // and the rebuilt draws might still agree with each other.
        EXPECT_NE(before[0].vertices, patched[0].vertices) << c.changed.size();
    }
}

// The group is on the same object as the canvas and still applies to the renderer below it. Alphas
// outside 0 to 1 are clamped by the setter: -2 becomes 0 and leaves no batch, 1.5 becomes 1 and
// brings the batch back at the next frame.
TEST_F(CanvasDrawTest, GroupAlphaOfZeroSchedulesNoElements)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    GameObject& a = f.Object("A", &root, false, true);
    f.Quad(a, 0, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    UI::CanvasGroup* group = static_cast<UI::CanvasGroup*>(AddComponent(root, TypeOf<UI::CanvasGroup>()));
    group->SetAlpha(-2.0f);
    EXPECT_EQ(group->GetAlpha(), 0.0f);
    f.Frame();
    EXPECT_TRUE(f.CanvasOf(root).GetBatchData().batches.empty());
    group->SetAlpha(1.5f);
    EXPECT_EQ(group->GetAlpha(), 1.0f);
    f.Frame();
    EXPECT_EQ(f.CanvasOf(root).GetBatchData().batches.size(), 1u);
}

// Calls the alpha calculation directly on a chain of three transforms without any canvas. It
// starts from the value passed in and multiplies by the groups met on the way up.
TEST_F(CanvasDrawTest, GroupsCombineAlpha)
{
    GameObject& top = f.Object("Top", nullptr, false, false);
    GameObject& middle = f.Object("Middle", &top, false, false);
    GameObject& leaf = f.Object("Leaf", &middle, false, false);
    auto* topGroup = static_cast<UI::CanvasGroup*>(AddComponent(top, TypeOf<UI::CanvasGroup>()));
    auto* middleGroup = static_cast<UI::CanvasGroup*>(AddComponent(middle, TypeOf<UI::CanvasGroup>()));
    Transform* leafTransform = leaf.QueryComponent<Transform>();
    topGroup->SetAlpha(0.5f);
    middleGroup->SetAlpha(0.5f);
    // Both groups count: 1 x 0.5 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ(UI::CalculateGroupAlpha(leafTransform, nullptr, 1.0f), 0.25f);
    topGroup->SetAlpha(0.0f);
    // The walk ends at a group that ignores its parents, so the 0 above it is not reached and the
    // result is the middle group's own 0.5.
    middleGroup->SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(UI::CalculateGroupAlpha(leafTransform, nullptr, 1.0f), 0.5f);
    // A disabled group loses its alpha and its ignore flag together. The walk goes on to the top
    // group, whose 0 decides the result.
    middleGroup->SetEnabled(false);
    EXPECT_FLOAT_EQ(UI::CalculateGroupAlpha(leafTransform, nullptr, 1.0f), 0.0f);
    // With no transform there is nothing to walk, and the starting value comes back as it was.
    EXPECT_FLOAT_EQ(UI::CalculateGroupAlpha(nullptr, nullptr, 0.75f), 0.75f);
}

// A disabled canvas keeps its renderers and the canvases nested in it: nothing below it is drawn, and
// enabling it again draws it all in its place.
TEST_F(CanvasDrawTest, ADisabledCanvasKeepsWhatIsBelowItUndrawn)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    GameObject& a = f.Object("A", &root, false, true);
    GameObject& panel = f.Object("Panel", &root, true, false);
    GameObject& b = f.Object("B", &panel, false, true);
    GameObject& inner = f.Object("Inner", &panel, true, false);
    GameObject& c = f.Object("C", &inner, false, true);
    f.Quad(a, 0, 0, 10, 10, ColorRGBA32(255, 0, 0, 255));
    f.Quad(b, 20, 0, 10, 10, ColorRGBA32(0, 255, 0, 255));
    f.Quad(c, 40, 0, 10, 10, ColorRGBA32(0, 0, 255, 255));
    UI::Canvas& rootCanvas = f.CanvasOf(root);
    UI::Canvas& panelCanvas = f.CanvasOf(panel);
    UI::Canvas& innerCanvas = f.CanvasOf(inner);
    UI::CanvasManager& manager = *UI::CanvasManager::Get();
    f.Frame();
    // A and the panel canvas are the root's two elements. Depths still run through the nesting, 0
    // for A, 1 for B and 2 for C.
    ASSERT_EQ(rootCanvas.GetRenderData().elements.size(), 2u);
    EXPECT_EQ(f.RendererOf(c).GetAbsoluteDepth(), 2);

    panelCanvas.SetEnabled(false);
    f.Frame();
    ASSERT_EQ(rootCanvas.GetRenderData().elements.size(), 1u) << "only A: the panel's renderer stays with it";
    EXPECT_FALSE(rootCanvas.GetRenderData().elements[0].isNestedCanvas);
    // -1 is the depth of a renderer that has no place in any drawing.
    EXPECT_EQ(f.RendererOf(b).GetAbsoluteDepth(), -1);
    // The inner canvas does not move up to the root when its parent is disabled. If it did, C
    // would still be drawn.
    EXPECT_EQ(innerCanvas.GetParentCanvas(), &panelCanvas);
    // Nor does the manager list it as a canvas of its own, which would be the other way for C to
    // appear.
    EXPECT_EQ(manager.GetRenderOrder(innerCanvas), int(manager.GetCanvases().size()));
    EXPECT_TRUE(rootCanvas.GetNestedCanvases().empty());

    panelCanvas.SetEnabled(true);
    f.Frame();
    ASSERT_EQ(rootCanvas.GetRenderData().elements.size(), 2u);
    EXPECT_TRUE(rootCanvas.GetRenderData().elements[1].isNestedCanvas);
    // B and C get the same depths as before the panel was disabled, so the round trip loses no
    // ordering.
    EXPECT_EQ(f.RendererOf(b).GetAbsoluteDepth(), 1);
    EXPECT_EQ(f.RendererOf(c).GetAbsoluteDepth(), 2);
    EXPECT_EQ(panelCanvas.GetParentCanvas(), &rootCanvas);
}

// A mesh goes in with its own bounds; one of more than eight submeshes is named in the warning, and an
// unreadable one is refused with an error and leaves the renderer without a mesh.
TEST_F(CanvasDrawTest, AMeshIsTakenWithItsBoundsAndRefusedWhenUnreadable)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    GameObject& a = f.Object("A", &root, false, true);
    UI::CanvasRenderer& renderer = f.RendererOf(a);
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("Panel");
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
    mesh->SetVertices(corners, 4);
    // Nine is one more than the limit of eight, the smallest count that gives the warning.
    mesh->SetSubMeshCount(9, false);
    // Deliberately wider than the corners: centre 5 and extent 20 give -15 to 25, while the
    // vertices span 0 to 10. The check on localBounds can then tell the mesh's own bounds from
    // ones worked out from vertices.
    mesh->SetBounds(AABB(Vector3f(5, 5, 0), Vector3f(20, 20, 0)));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(f.material, 0);
    {
        LogCapture log;
        renderer.SetMesh(static_cast<const Mesh*>(mesh));
        // Just the one warning and no refusal: the frame below still finds an element for the
        // renderer.
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Mesh 'Panel' has more than the 8 submeshes. Extra submeshes will be ignored.",
            log.Entries()[0].message);
        EXPECT_EQ(mesh->GetInstanceID(), log.Entries()[0].instanceID);
    }
    f.Frame();
    ASSERT_EQ(1u, f.CanvasOf(root).GetRenderData().elements.size());
    const MinMaxAABB& bounds = f.CanvasOf(root).GetRenderData().elements[0].localBounds;
    EXPECT_EQ(Vector3f(-15, -15, 0), bounds.GetMin());
    EXPECT_EQ(Vector3f(25, 25, 0), bounds.GetMax());

    mesh->SetIsReadable(false);
    {
        LogCapture log;
        renderer.SetMesh(static_cast<const Mesh*>(mesh));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(
            "Mesh 'Panel' is not readable and can not be used. The CanvasRenderer requires read access to the mesh.",
            log.Entries()[0].message);
        EXPECT_EQ(mesh->GetInstanceID(), log.Entries()[0].instanceID);
    }
    // The refused call also drops the mesh taken earlier; the renderer does not go on drawing the
    // old one.
    EXPECT_EQ(nullptr, renderer.GetMesh());
    Object::DestroyObject(mesh);
}

// Mode and scale are set through the nested canvas and read on the root, because they belong to
// the whole tree. Sorting is different: a nested canvas has its own, but only while it overrides
// the parent's.
TEST_F(CanvasDrawTest, CanvasSettersFollowTheRootAndTheirLimits)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    GameObject& nested = f.Object("Nested", &root, true, false);
    UI::Canvas& rootCanvas = f.CanvasOf(root);
    UI::Canvas& nestedCanvas = f.CanvasOf(nested);
    EXPECT_EQ(rootCanvas.GetRawRenderMode(), UI::kRenderModeWorldSpace);
    EXPECT_EQ(rootCanvas.GetScaleFactor(), 1.0f);
    EXPECT_EQ(rootCanvas.GetReferencePixelsPerUnit(), 100.0f);
    EXPECT_EQ(rootCanvas.GetPlaneDistance(), 100.0f);

    nestedCanvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    EXPECT_EQ(rootCanvas.GetRawRenderMode(), UI::kRenderModeScreenSpaceOverlay);
    nestedCanvas.SetScaleFactor(0.0f);
    // A scale of 0 is raised to the smallest one allowed, 0.0001, so the scale never becomes zero.
    EXPECT_EQ(rootCanvas.GetScaleFactor(), 0.0001f);
    // A camera-mode canvas without a camera counts as an overlay.
    rootCanvas.SetRenderMode(UI::kRenderModeScreenSpaceCamera);
    // Asked through the nested canvas, which answers with the root's effective mode and not the
    // raw one just set.
    EXPECT_EQ(nestedCanvas.GetRenderMode(), UI::kRenderModeScreenSpaceOverlay);

    UI::CanvasManager& manager = *UI::CanvasManager::Get();
    // Without the override the order is dropped and not kept for later, so it has to be set again
    // after SetOverrideSorting(true).
    nestedCanvas.SetSortingOrder(7);
    EXPECT_EQ(nestedCanvas.GetSortingOrder(), 0);
    nestedCanvas.SetOverrideSorting(true);
    nestedCanvas.SetSortingOrder(7);
    EXPECT_EQ(nestedCanvas.GetSortingOrder(), 7);
    // Overriding makes the nested canvas one that the manager lists and draws itself, and takes it
    // out of the parent's nested list. Being in both would draw it twice. Turning the override off
    // reverses both steps.
    EXPECT_LT(manager.GetRenderOrder(nestedCanvas), int(manager.GetCanvases().size()));
    EXPECT_TRUE(rootCanvas.GetNestedCanvases().empty());
    nestedCanvas.SetOverrideSorting(false);
    EXPECT_EQ(manager.GetRenderOrder(nestedCanvas), int(manager.GetCanvases().size()));
    ASSERT_EQ(rootCanvas.GetNestedCanvases().size(), 1u);
    // An overlay canvas ignores sorting layers.
    rootCanvas.SetSortingLayerID(5);
    EXPECT_EQ(rootCanvas.GetSortingLayerID(), 0);
}

// The orders 5, -2, 5, 0 have to be listed as canvases 1, 3, 0, 2. The two with order 5 keep the
// sequence in which they were added.
TEST_F(CanvasDrawTest, OverlayCanvasesAreListedBySortingOrder)
{
    UI::CanvasManager& manager = *UI::CanvasManager::Get();
    const int orders[] = {5, -2, 5, 0};
    std::vector<UI::Canvas*> made;
    for (int order : orders)
    {
        GameObject& go = f.Object("Overlay", nullptr, true, false);
        UI::Canvas& canvas = f.CanvasOf(go);
        // Set while a world canvas, so that nothing re-sorts the list; then listed again as an overlay.
        canvas.SetSortingOrder(order);
        canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        // Taking the canvas out and adding it again makes AddCanvas find its position with the
        // final order and mode already set.
        manager.RemoveCanvas(canvas);
        manager.AddCanvas(canvas);
        made.push_back(&canvas);
    }
    std::vector<UI::Canvas*> listed;
    // Keeps only the canvases made here, so any others in the manager's list would not disturb the
    // positions checked below.
    for (UI::Canvas* canvas : manager.GetCanvases())
        if (std::find(made.begin(), made.end(), canvas) != made.end())
            listed.push_back(canvas);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], made[1]);
    EXPECT_EQ(listed[1], made[3]);
    EXPECT_EQ(listed[2], made[0]);
    EXPECT_EQ(listed[3], made[2]);

    // A display without overlay canvases draws nothing and clears nothing.
    f.device.ClearCalls();
    manager.RenderOverlays(3);
    EXPECT_EQ(f.device.CountOf("Clear"), 0u);
    EXPECT_EQ(f.device.CountOf("SetViewport"), 0u);
}

// Overlay passes test depth by the global "ludex_GUIZTestMode": 8 (always) while overlays draw, 4 after,
// read from the global sheet of the pass context they are applied with.
TEST_F(CanvasDrawTest, OverlayPassesReadTheGUIZTestModeWhileDrawing)
{
    ShaderFixtureWriter writer("Lab/UIZTest", 5);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "Main", nullptr);
    // Naming the depth test makes the pass take it from a property when it is applied, instead of
    // from a value fixed in the shader.
    pass.m_State.zTest.name.Init("ludex_GUIZTestMode");
    writer.Variant(pass, "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);

    GameObject& root = f.Object("Root", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    GameObject& a = f.Object("A", &root, false, true);
    f.Quad(a, 0, 0, 10, 10, ColorRGBA32(255, 255, 255, 255), material);
    f.Frame();
    f.device.draws.clear();
    // Reset so that a non-null value after the overlays are drawn can only have been set by that
    // drawing.
    f.device.lastDepth = nullptr;
    UI::CanvasManager::Get()->RenderOverlays(0);
    EXPECT_EQ(f.device.draws.size(), 1u);
    ASSERT_NE(f.device.lastDepth, nullptr);
    EXPECT_EQ(f.device.lastDepth->sourceState.depthFunc, 8);
    // Looked up after RenderOverlays has returned, so this reads the value put back at the end,
    // while lastDepth above still shows the one in force during the draw.
    const ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    const int index = globals.Find(kShaderPropFloat, FastPropertyName("ludex_GUIZTestMode").index);
    ASSERT_GE(index, 0);
    EXPECT_EQ(globals.GetFloatAt(index), 4.0f);

    // The root goes first because its renderer uses the material, and the material uses the
    // shader. They are then destroyed in that order.
    DestroyObjectHighLevel(&root);
    // The fixture keeps a list of its roots, which would otherwise still hold a pointer to the
    // destroyed object.
    f.roots.erase(std::remove(f.roots.begin(), f.roots.end(), &root), f.roots.end());
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}

// An overlay canvas takes the size of its target display: a second display its own, the first and one that
// is not there the screen's; the overlays of the second display draw in its viewport.
TEST_F(CanvasDrawTest, OverlayCanvasesTakeTheSizeOfTheirTargetDisplay)
{
    GameObject& go = f.Object("Overlay", nullptr, true, true);
    UI::Canvas& canvas = f.CanvasOf(go);
    canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    f.Quad(go, 0, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    auto* rect = static_cast<UI::RectTransform*>(go.QueryComponent<Transform>());
    const struct
    {
        int display;
        Vector2f size;
    } cases[] = {{0, Vector2f(200, 100)}, {1, Vector2f(320, 240)}, {2, Vector2f(200, 100)}};
    // Only UpdateCanvasRectTransform is called, without a frame, so the size comes from that step
    // alone. Display 2 does not exist and falls back to the 200 x 100 of the screen.
    for (const auto& c : cases)
    {
        canvas.SetTargetDisplay(c.display);
        canvas.UpdateCanvasRectTransform(false);
        EXPECT_EQ(c.size, rect->GetSizeDelta()) << "display " << c.display;
    }

    // The loop ended on display 2, so the target and the size have to be set again before the
    // frame is built.
    canvas.SetTargetDisplay(1);
    canvas.UpdateCanvasRectTransform(false);
    f.Frame();
    // Cleared after the frame, so the first and last calls seen below are those of RenderOverlays
    // itself.
    f.device.ClearCalls();
    UI::CanvasManager::Get()->RenderOverlays(1);
    const RectInt viewport = f.device.GetViewport();
    EXPECT_EQ(320, viewport.width);
    EXPECT_EQ(240, viewport.height);
    // All of it inside the device's profiling scope, the canvas's own drawing in its own scope.
    const std::vector<std::string> calls = f.device.Calls();
    // Has to stop the test here, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("BeginProfileEvent(LGUI.Rendering.RenderOverlays)", calls.front());
    EXPECT_EQ("EndProfileEvent(LGUI.Rendering.RenderOverlays)", calls.back());
    // One scope for the whole pass and one for the single canvas drawn in it.
    EXPECT_EQ(2u, f.device.CountOf("BeginProfileEvent"));
    const auto begin = std::find(calls.begin(), calls.end(), "BeginProfileEvent(Canvas.RenderOverlays)");
    const auto end = std::find(calls.begin(), calls.end(), "EndProfileEvent(Canvas.RenderOverlays)");
    const auto draw = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("DrawBuffers", 0) == 0;
    });
    ASSERT_NE(calls.end(), draw);
    EXPECT_TRUE(begin < draw && draw < end);
}

// Overlay canvases drawn while a VR device renders: one warning naming the first canvas, until reset;
// none without an active device.
TEST_F(CanvasDrawTest, OverlayCanvasesWarnOnceWhileVRRenders)
{
    // A minimal device whose active state the test can switch. It lives on the stack, so
    // SetVRDevice(nullptr) has to run before the test ends, or the global would point at a dead
    // object.
    struct ActiveVR : IVRDevice
    {
        bool active = true;
        bool IsActive() override { return active; }
    } vr;
    UI::CanvasManager& manager = *UI::CanvasManager::Get();
    // Two canvases, so that a warning given per canvas would show up as a second entry. Hud is
    // made first and is the one named.
    for (const char* name : {"Hud", "Menu"})
    {
        GameObject& go = f.Object(name, nullptr, true, true);
        f.CanvasOf(go).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        f.Quad(go, 0, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    }
    f.Frame();
    const std::string warning =
        "A Canvas named \"Hud\" with a render mode of ScreenSpaceOverlay is being used while VR "
        "is also enabled. This Canvas will continue to incur a rendering cost, but will not be "
        "visible while in VR. Is this intentional?";
    LogCapture log;
    manager.RenderOverlays(0);
    EXPECT_TRUE(log.Messages().empty()) << "no VR device";

    SetVRDevice(&vr);
    // The second call repeats the situation without a reset, and the log still holds one entry.
    manager.RenderOverlays(0);
    manager.RenderOverlays(0);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(warning, log.Messages()[0]);
    EXPECT_EQ(f.roots[0]->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(kLogModeScriptingWarning | kLogModeDontExtractStacktrace, log.Entries()[0].mode);
    // Leaving play gives the warning again.
    GlobalCallbacks::Get().exitPlayMode.Invoke();
    // An inactive device gives no warning and does not use it up either: it still comes once the
    // device is active again, which makes the count 2.
    vr.active = false;
    manager.RenderOverlays(0);
    EXPECT_EQ(1u, log.Entries().size()) << "a device that does not render";
    vr.active = true;
    manager.RenderOverlays(0);
    EXPECT_EQ(2u, log.Entries().size());
    SetVRDevice(nullptr);
    // The "already warned" state belongs to the manager and outlives this test, so it is cleared
    // for whatever runs next.
    manager.ResetVRWarning();
}

// A renderer hears of moves while active; a move made before it went inactive is kept, one made
// while inactive is not reported.
TEST_F(CanvasDrawTest, AnInactiveRendererHearsOfNoMoves)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    GameObject& a = f.Object("A", &root, false, true);
    f.Quad(a, 0.0f, 0.0f, 10.0f, 10.0f, ColorRGBA32(255, 255, 255, 255));
    // Running a frame clears the moved flag, which is why each part of this test starts from one.
    f.Frame();
    UI::CanvasRenderer& renderer = f.RendererOf(a);
    Transform& transform = *a.QueryComponent<Transform>();
    ASSERT_FALSE(renderer.GetHasMoved());

    a.SetActive(false);
    EXPECT_FALSE(renderer.GetHasMoved()) << "nothing moved";
    transform.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(renderer.GetHasMoved()) << "moved while inactive";
    // Waking sets the flag by itself. That makes up for moves missed while inactive, such as the
    // one to x = 5 above.
    a.SetActive(true);
    EXPECT_TRUE(renderer.GetHasMoved()) << "woken";
    f.Frame();
    ASSERT_FALSE(renderer.GetHasMoved());

    // Here the move comes first and the deactivation second, with no frame between. The pending
    // flag has to survive going inactive, or the move would be lost.
    transform.SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    a.SetActive(false);
    EXPECT_TRUE(renderer.GetHasMoved()) << "moved before it went inactive";
    a.SetActive(true);
    f.Frame();
    transform.SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    EXPECT_TRUE(renderer.GetHasMoved()) << "hears of moves again";
}

// The renderer is handed to the manager directly, past the renderer's own checks, so this tests
// the manager's refusal to record work for a canvas that is inactive.
TEST_F(CanvasDrawTest, InactiveCanvasRecordsNoDirtyRenderers)
{
    GameObject& root = f.Object("Root", nullptr, true, false);
    GameObject& a = f.Object("A", &root, false, true);
    f.Frame();
    UI::CanvasManager& manager = *UI::CanvasManager::Get();
    UI::Canvas& canvas = f.CanvasOf(root);
    root.SetActive(false);
    manager.AddDirtyRenderer(&canvas, f.RendererOf(a));
    EXPECT_EQ(manager.GetDirtyRendererCount(&canvas), 0u);
    // A null canvas is accepted as well; there is no count to check, the call only has to return.
    manager.AddDirtyRenderer(nullptr, f.RendererOf(a));
    root.SetActive(true);
}

namespace
{
    // Does nothing when called; the test needs only a callback to register and unregister.
    void IgnoreEmit(Camera*) {}
}

// The rect-transform and geometry emit steps are passed over without a canvas or an emit
// callback; a canvas woken or an emit callback registered after that gives them work at once.
TEST_F(CanvasDrawTest, TheCanvasStepsWordFollowsCanvasesAndEmitCallbacks)
{
    // Each of the three loop slots holds a pointer to the same bool and not a copy. Checking the
    // addresses first lets the rest of the test watch that one word.
    const PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    const bool* word = UI::CanvasManager::GetCanvasesWord();
    for (int slot : {PlayerLoopCallbacks::kEarlyUpdateUpdateCanvasRectTransform,
             PlayerLoopCallbacks::kPostLateUpdateUpdateCanvasRectTransform,
             PlayerLoopCallbacks::kPostLateUpdatePlayerEmitCanvasGeometry})
        EXPECT_EQ(word, loop.hasWork[slot]) << slot;
    UI::CanvasManager& manager = *UI::CanvasManager::Get();
    // The word answers for all canvases, so one left over from elsewhere would keep it true and
    // make the checks below meaningless.
    ASSERT_TRUE(manager.GetCanvases().empty());
    EXPECT_FALSE(*word);

    GameObject& root = f.Object("Root", nullptr, true, false);
    EXPECT_TRUE(*word) << "a canvas";
    root.SetActive(false);
    EXPECT_FALSE(*word) << "its canvas left the list";
    root.SetActive(true);
    EXPECT_TRUE(*word) << "listed again";
    // Empties the list again, so that only the emit callback can turn the word on next.
    root.SetActive(false);

    ASSERT_TRUE(manager.RegisterEmitCallback(&IgnoreEmit));
    EXPECT_TRUE(*word) << "an emit callback";
    manager.UnregisterEmitCallback(&IgnoreEmit);
    EXPECT_FALSE(*word);
}

// Feeds seven instructions to the sort and reads back the order of their indices. Equal depths are
// ordered by state, so the result shows both which depth each one got and how those at one depth
// were grouped.
TEST(UIDepthSort, OverlapsBatchOrStackAndNonFlatGraphicsRestartTheDepths)
{
    auto flat = [](float x, float y, float w, float h, int material, int texture) {
        UIDrawInstruction instruction;
        // Zeroes the fields the helper does not set, so that they compare equal between
        // instructions and cannot affect the order.
        std::memset(static_cast<void*>(&instruction), 0, sizeof(instruction));
        // The far edges are stored negated beside the near ones. Two rectangles then overlap when
        // each of the four components of one's rectMin is below the same component of the other's
        // rectMax, a single four-way comparison.
        instruction.rectMin = Vector4f(x, y, -(x + w), -(y + h));
        instruction.rectMax = Vector4f(x + w, y + h, -x, -y);
        instruction.materialID = material;
        instruction.textureID = texture;
        instruction.flatInZ = true;
        instruction.valid = true;
        return instruction;
    };
    std::vector<UIDrawInstruction> in = {
        flat(0, 0, 10, 10, 1, 1), flat(5, 5, 10, 10, 1, 1),  // overlaps, same state: same depth
        flat(8, 8, 10, 10, 1, 2),                            // overlaps with another texture: one deeper
        flat(100, 100, 5, 5, 2, 1),                          // apart: depth 0, sorted by material
        flat(0, 0, 10, 10, 1, 1),                            // not flat: its own depth
        flat(0, 0, 10, 10, 1, 1),                            // after it, depths start again above it
        flat(120, 0, 0, 10, 1, 1),                           // zero width on a cell boundary: no cell, the base depth
    };
    in[4].flatInZ = false;
    // The index records the input position, which is what identifies each instruction after
    // sorting.
    for (size_t i = 0; i < in.size(); ++i)
        in[i].index = int(i);
    std::vector<UIDrawInstruction> out(in.size());
    UI::ComputeDepthsAndSort(in.data(), int(in.size()), out.data(), 120);
    std::vector<int> order;
    for (const UIDrawInstruction& instruction : out)
        order.push_back(instruction.index);
    // At depth 0 come 0 and 1 with material 1, then 3 with material 2. Instruction 2 is one
    // deeper. Then follows 4, which is not flat, and above it 5 and 6, which share a depth and a
    // state and so keep their input order.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2, 4, 5, 6}));
}

// Runs short instruction lists through the generator and reduces each result to the number of
// sub-batches per batch. A change of material or a nested canvas starts a new batch; a change of
// clip rectangle or too many vertices starts only a new sub-batch.
TEST(UIBatchGenerator, SubBatchesSplitOnStateAndVertexRange)
{
    auto make = [](int material, uint32_t vertices, float clipX, bool nested) {
        UIDrawInstruction instruction;
        std::memset(static_cast<void*>(&instruction), 0, sizeof(instruction));
        instruction.materialID = material;
        instruction.subMesh.vertexCount = vertices;
        instruction.subMesh.indexCount = vertices;
        // A negative clipX stands for no clipping, which lets the cases choose it with one number.
        instruction.clipEnabled = clipX >= 0.0f;
        instruction.clipRect = Vector4f(clipX, 0, 10, 10);
        instruction.isNestedCanvas = nested;
        instruction.valid = true;
        instruction.flatInZ = true;
        instruction.color = Vector4f(0.5f, 0.5f, 0.5f, 1.0f);
        instruction.alpha = 0.5f;
        instruction.matrix = Matrix4x4f::identity;
        return instruction;
    };
    const struct
    {
        std::vector<UIDrawInstruction> instructions;
        std::vector<int> subBatchesPerBatch;  // -1 marks a nested-canvas batch
    } cases[] = {
        {{make(1, 4, 0, false), make(1, 4, 5, false), make(1, 4, 9, false)}, {3}},
        {{make(1, 4, 0, false), make(1, 4, 1e-7f, false)}, {1}},
        {{make(1, 4, -1, false), make(1, 4, -1, true), make(1, 4, -1, false)}, {1, -1, 1}},
        {{make(1, 40000, -1, false), make(1, 30000, -1, false)}, {2}},
        {{make(1, 30000, -1, false), make(1, 35535, -1, false)}, {1}},
        {{make(1, 4, -1, false), make(2, 4, -1, false)}, {1, 1}},
    };
    // In order: three clips give three sub-batches; clips 1e-7 apart count as equal; a nested
    // canvas splits the run; 40000 + 30000 = 70000 vertices are too many for 16-bit indices; 30000
    // + 35535 = 65535 still fit; and two materials give two batches.
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        CanvasBatchData data;
        // The generator fills one geometry item for each instruction, so the output has to be at
        // least as long as the input.
        std::vector<UIGeometryItem> items(cases[c].instructions.size());
        BatchGenerator::GenerateBatches(data, cases[c].instructions.data(), items.data(), int(items.size()));
        std::vector<int> got;
        for (const CanvasBatch& batch : data.batches)
            got.push_back(batch.kind == 1 ? -1 : batch.subBatchCount);
        EXPECT_EQ(got, cases[c].subBatchesPerBatch) << "case " << c;
        if (c == 3)
        {
            // The second sub-batch starts past the first one's 40000 vertices, so its own indices
            // can begin at 0 again and stay within 16 bits.
            EXPECT_EQ(data.subBatches[1].range.baseVertex, 40000u);
        }
    }

    // An invalid instruction keeps the run together; colours are gamma unless the space is linear.
    std::vector<UIDrawInstruction> run = {make(1, 4, -1, false), make(1, 4, -1, false), make(1, 4, -1, false)};
    // The middle instruction is skipped, but its neighbours still join across it, and its item is
    // marked invalid so that no geometry is written for it.
    run[1].valid = false;
    std::vector<UIGeometryItem> items(3);
    {
        CanvasBatchData data;
        BatchGenerator::GenerateBatches(data, run.data(), items.data(), 3);
        ASSERT_EQ(data.batches.size(), 1u);
        EXPECT_EQ(data.batches[0].subBatchCount, 1);
        EXPECT_EQ(items[1].valid, 0);
        EXPECT_FLOAT_EQ(items[0].color.x, 0.5f);
        // The colour's alpha of 1 times the instruction's alpha of 0.5. The red above is the plain
        // 0.5, as gamma space needs no conversion.
        EXPECT_FLOAT_EQ(items[0].color.w, 0.5f);
    }
    SetActiveColorSpace(kColorSpaceLinear);
    {
        CanvasBatchData data;
        BatchGenerator::GenerateBatches(data, run.data(), items.data(), 3);
        // In linear space the tint is converted first: a gamma value of 0.5 is about 0.214.
        EXPECT_NEAR(items[0].color.x, 0.214f, 1e-3f);
    }
    // The colour space is global, so the change has to be undone or later tests would get
    // converted colours.
    SetActiveColorSpace(kColorSpaceGamma);
}

// Writes two items that share one mesh, the second moved by 10, into one pair of buffers, and then
// checks single bytes at offsets worked out from the stride.
TEST(UIGeometry, ColoursChannelsAndIndicesAreWrittenInTheCanvasLayout)
{
    UITests::EnsureUIStarted();
    SharedMeshData* mesh = MakeQuadMesh(1, 2, 3, 4, ColorRGBA32(128, 64, 255, 255));
    UIGeometryItem items[2] = {};
    for (UIGeometryItem& item : items)
    {
        item.meshData = mesh;
        item.vertexCount = 4;
        item.indexCount = 6;
        item.matrix = Matrix4x4f::identity;
        item.color = Vector4f(1, 1, 1, 1);
        item.valid = 1;
    }
    items[1].matrix.SetTranslate(Vector3f(10, 0, 0));
    const int32_t flags = UI::kCanvasChannelUV1;
    const uint32_t stride = UI::GetCanvasVertexStride(flags);
    // The 24 bytes of the base vertex plus two floats for the second texture coordinate.
    ASSERT_EQ(stride, 32u);
    EXPECT_EQ(UI::GetCanvasShaderChannelMask(flags), 0x39);
    // Filled with a value that is not zero, so the zeros expected for the second texture
    // coordinate must have been written and cannot be left over.
    std::vector<uint8_t> vertices(8 * stride, 0xEE);
    std::vector<uint16_t> indices(12);
    UI::WriteCanvasGeometry(UI::CanvasGeometryJobData{vertices.data(), indices.data(), items, 2, true, flags, stride});
    float position[3];
    // Vertex 4 is the first of the second item: the mesh starts at x = 1 and the matrix adds 10.
    std::memcpy(position, vertices.data() + 4 * stride, 12);
    EXPECT_EQ(position[0], 11.0f);
    // In linear space 128 is about 0.2158 before the tint.
    EXPECT_EQ(vertices[12], 55);  // 0.2158 x 255, rounded
    // Alpha is not a colour value and skips the linear conversion, so 255 stays 255.
    EXPECT_EQ(vertices[15], 255);
    float uv1[2];
    std::memcpy(uv1, vertices.data() + 24, 8);
    EXPECT_EQ(uv1[0], 0.0f);
    EXPECT_EQ(uv1[1], 0.0f);
    // The second item's indices are the quad's 0, 1, 2, 2, 3, 0 raised by the 4 vertices written
    // before it.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.end()), (std::vector<uint16_t>{4, 5, 6, 6, 7, 4}));
    mesh->Release();
}

// Two separate guards are tested: ranges that do not fit the mesh make the instruction invalid,
// and a bad index inside a range that does fit is replaced while the geometry is written.
TEST(UIGeometry, GeometryThatReachesOutsideItsMeshIsNotDrawnOrRead)
{
    UITests::EnsureUIStarted();
    UITests::UIFixture f;
    SharedMeshData* mesh = MakeQuadMesh(0, 0, 1, 1, ColorRGBA32(255, 255, 255, 255));
    CanvasElement element;
    element.mesh = mesh;
    element.subMeshCount = 1;
    element.materialIDs[0] = f.material->GetInstanceID();
    element.canvasBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    element.rectMax = Vector4f(1, 1, 0, 0);
    const struct
    {
        uint32_t firstVertex, vertexCount, firstByte, indexCount;
        bool valid;
    } cases[] = {
        {0, 4, 0, 6, true}, {1, 4, 0, 6, false},  // vertices past the mesh
        {0, 4, 4, 6, false},                      // indices past the index buffer
        {0, 4, 1, 2, false},                      // an index start inside an index
        {0, 0, 0, 6, false},                      // nothing to draw
    };
    // The mesh has 4 vertices and 12 bytes of indices. Starting at vertex 1 would need 5 vertices,
    // and 6 indices from byte 4 would end at byte 16. Byte 1 falls inside a 2-byte index even
    // though 2 indices from there would fit.
    for (const auto& c : cases)
    {
        element.subMeshes[0].firstVertex = c.firstVertex;
        element.subMeshes[0].vertexCount = c.vertexCount;
        element.subMeshes[0].firstByte = c.firstByte;
        element.subMeshes[0].indexCount = c.indexCount;
        UIDrawInstruction instruction;
        UI::MakeDrawInstruction(instruction, element, 0, true);
        EXPECT_EQ(instruction.valid, c.valid) << c.firstVertex << " " << c.firstByte;
        // A valid instruction holds a reference to the mesh that its user has to release; an
        // invalid one has none to give back.
        if (instruction.valid)
            instruction.mesh->Release();
    }
    // The element was given the pointer without a reference of its own, so it lets go before the
    // test releases the mesh.
    element.mesh = nullptr;

    // An index beyond the item's vertices points at its first vertex instead.
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh->indexBuffer.data());
    // The third index was 2. With only 4 vertices in the item, 9 is out of range and comes out as
    // 0, while the other five stay as they were.
    indices[2] = 9;
    UIGeometryItem item = {};
    item.meshData = mesh;
    item.vertexCount = 4;
    item.indexCount = 6;
    item.matrix = Matrix4x4f::identity;
    item.color = Vector4f(1, 1, 1, 1);
    item.valid = 1;
    std::vector<uint8_t> vertices(4 * 24);
    std::vector<uint16_t> written(6);
    UI::WriteCanvasGeometry(UI::CanvasGeometryJobData{vertices.data(), written.data(), &item, 1, false, 0, 24});
    EXPECT_EQ(written, (std::vector<uint16_t>{0, 1, 0, 2, 3, 0}));
    mesh->Release();
}

// A nested canvas that moves to another canvas leaves its old parent's bounds and joins the new one's
// at once, before either has rebuilt its batches.
TEST_F(CanvasDrawTest, AMovedNestedCanvasLeavesItsOldParentsBoundsForItsNewOnes)
{
    GameObject& first = f.Object("First", nullptr, true, false);
    GameObject& second = f.Object("Second", nullptr, true, false);
    for (GameObject* root : {&first, &second})
        f.CanvasOf(*root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    GameObject& a = f.Object("A", &first, false, true);
    GameObject& b = f.Object("B", &second, false, true);
    GameObject& nested = f.Object("Nested", &first, true, false);
    GameObject& far = f.Object("Far", &nested, false, true);
    // A and B have the same place and size in their canvases, so the two roots differ only by the
    // nested canvas, whose quad reaches to 110 instead of 10.
    f.Quad(a, 0, 0, 10, 10, ColorRGBA32(255, 0, 0, 255));
    f.Quad(b, 0, 0, 10, 10, ColorRGBA32(0, 255, 0, 255));
    f.Quad(far, 100, 0, 10, 10, ColorRGBA32(0, 0, 255, 255));
    UI::Canvas& firstCanvas = f.CanvasOf(first);
    UI::Canvas& secondCanvas = f.CanvasOf(second);
    f.Frame();
    const float ownMaxX = secondCanvas.GetBounds().GetMax().x;
    const float withNestedMaxX = firstCanvas.GetBounds().GetMax().x;
    // Makes sure the nested canvas really widens its parent; otherwise the equalities at the end
    // would hold without any move.
    ASSERT_GT(withNestedMaxX, ownMaxX + 50.0f);

    // Passing false keeps the local placement, so the nested canvas lies in the second root
    // exactly as it did in the first and the two maxima simply change places. No frame follows, so
    // the bounds have to be updated by the change of parent itself.
    nested.QueryComponent<Transform>()->SetParent(second.QueryComponent<Transform>(), false);
    ASSERT_EQ(f.CanvasOf(nested).GetParentCanvas(), &secondCanvas);
    EXPECT_EQ(ownMaxX, firstCanvas.GetBounds().GetMax().x);
    EXPECT_EQ(withNestedMaxX, secondCanvas.GetBounds().GetMax().x);
}
