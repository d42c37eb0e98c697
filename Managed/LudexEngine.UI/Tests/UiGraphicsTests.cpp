// The drawing side of the UI over the real engine: graphics rebuilt once per frame by the canvas
// update registry and uploaded to their canvas renderers, the registry's order and refusals, the
// unique list and the vertex helper with its streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/Tests/UiGraphicsTestSupport.h"
#include "Managed/LudexEngine.UI/UiLayout.h"
#include "Managed/LudexEngine.UI/UiMasking.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

// Checks the drawing path from a changed graphic to the vertices on its canvas renderer, and the
// order in which one canvas update runs layout, clipping and graphics. The class registrations
// describe the C++ test types to the managed runtime, including the interfaces through which the
// registries call them. Later tests drive the unique list, the vertex helper and the managed mesh
// directly, and compare them with a plain model or with values computed again from the same
// formula. Refusals show up either as managed exceptions or as messages in the captured log, and
// the tests check which of the two applies.
OSTREL_CLASS(UiEventTests::CountingGraphic, LudexEngine::UI::Graphic)
{
    OSTREL_FIELD(populated)
    OSTREL_CTOR()
    OSTREL_OVERRIDE(OnPopulateMesh)
}

OSTREL_CLASS(UiEventTests::ClipRecorder, System::Object)
{
    // The registry test casts a ClipRecorder to this interface before registering it as a clipper.
    OSTREL_IMPLEMENTS(LudexEngine::UI::IClipper)
    OSTREL_CTOR()
    OSTREL_METHOD(PerformClipping)
}

OSTREL_CLASS(UiEventTests::StageRecorder, System::Object)
{
    // The cast to ICanvasElement in the tests and in Rebuild relies on this entry; the methods
    // listed below are the ones the registry calls through it.
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELDS(transform, queueOnLayout, id, destroyed, requeueForGraphics, fail)
    OSTREL_CTOR()
    OSTREL_METHODS(Rebuild, GetTransform, OnLayoutRebuildDone, OnGraphicRebuildDone, IsDestroyed)
}

OSTREL_CLASS(UiEventTests::FixedSizeSource, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_FIELDS(minWidth, preferredWidth, priority)
    OSTREL_METHODS(CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth, GetPreferredWidth, GetFlexibleWidth,
        GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority)
}

OSTREL_CLASS(UiEventTests::PassGroup, LudexEngine::MonoBehaviour)
{
    // Two interfaces on one type: the Calculate and Get methods serve the layout element, the two
    // Apply methods serve the layout group.
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutGroup)
    OSTREL_METHODS(CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth, GetPreferredWidth, GetFlexibleWidth,
        GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority, ApplyHorizontalLayout,
        ApplyVerticalLayout)
}

OSTREL_CLASS(UiEventTests::PassFitter, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutSelfController)
    OSTREL_METHODS(ApplyHorizontalLayout, ApplyVerticalLayout)
}

using namespace UiEventTests;
using LudexEngine::Color;
using LudexEngine::UI::Graphic;
using LudexEngine::UI::LayoutElement;
using LudexEngine::UI::LayoutRebuilder;
using LudexEngine::UI::LayoutUtility;
using LudexEngine::UI::UniqueList;
using LudexEngine::UI::VertexHelper;
using LudexEngine::UIModule::RectTransformUtility;

TEST_F(UiGraphicsTest, ADirtyGraphicRebuildsOnceAtTheNextCanvasUpdateAndUploadsItsQuad)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* image = RectObject("Image", canvas);
    CountingGraphic* graphic = GraphicOn(image);
    // Adding the component only marks the graphic dirty; the geometry waits for the canvas update.
    EXPECT_EQ(0, graphic->populated);

    WillRender();
    EXPECT_EQ(1, graphic->populated);
    const SharedMeshData* mesh = RendererOf(image).GetMesh();
    ASSERT_NE(nullptr, mesh);
    const std::vector<QuadVertex> quad = VerticesOf(*mesh);
    ASSERT_EQ(4u, quad.size());
    // Corners of the 100 x 50 rect around its centred pivot, in the default order.
    const float corners[4][2] = {{-50, -25}, {-50, 25}, {50, 25}, {50, -25}};
    for (size_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(corners[v][0], quad[v].x) << v;
        EXPECT_EQ(corners[v][1], quad[v].y) << v;
        EXPECT_EQ(255, quad[v].rgba[0]);
        EXPECT_EQ(255, quad[v].rgba[3]);
    }
    // Two triangles of three indices share the four vertices.
    EXPECT_EQ(6u, mesh->GetIndexCount());
    EXPECT_EQ(1, RendererOf(image).GetMaterialCount());

    // Two colour changes before the next update cost one rebuild; the same colour costs none.
    graphic->SetColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
    graphic->SetColor(Color{0.0f, 0.5f, 0.0f, 1.0f});
    WillRender();
    EXPECT_EQ(2, graphic->populated);
    // Only the last colour reaches the mesh. 0.5 x 255 is 127.5 and is cut to 127, and red is 0
    // because the first colour was never built.
    EXPECT_EQ(127, VerticesOf(*RendererOf(image).GetMesh())[0].rgba[1]);
    EXPECT_EQ(0, VerticesOf(*RendererOf(image).GetMesh())[0].rgba[0]);
    // Equal to the current colour, so the setter leaves the graphic undirtied and the count stays
    // at 2.
    graphic->SetColor(Color{0.0f, 0.5f, 0.0f, 1.0f});
    WillRender();
    EXPECT_EQ(2, graphic->populated);

    // A culled renderer is passed over and keeps the graphic dirty until culling ends.
    RendererOf(image).SetCull(true);
    graphic->SetColor(Color{0.0f, 0.0f, 1.0f, 1.0f});
    WillRender();
    EXPECT_EQ(2, graphic->populated);
    RendererOf(image).SetCull(false);
    // The test reports the change to the graphic by hand. The blue that was set while culled is
    // then built, which takes the count from 2 to 3.
    graphic->OnCullingChanged();
    WillRender();
    EXPECT_EQ(3, graphic->populated);
    EXPECT_EQ(255, VerticesOf(*RendererOf(image).GetMesh())[0].rgba[2]);

    // Disabling clears the renderer and leaves the canvas's graphics; enabling marks it all dirty.
    auto* managedCanvas = reinterpret_cast<LudexEngine::UIModule::Canvas*>(
        Scripting::GetManagedWrapper(canvas->QueryComponent<UI::Canvas>()));
    // The registry is keyed by the managed canvas, hence the wrapper instead of the native
    // component.
    EXPECT_EQ(1, LudexEngine::UI::GraphicRegistry::GetGraphicsForCanvas(managedCanvas)->get_Count());
    graphic->set_enabled(false);
    // Checked without an update in between: disabling takes effect on the renderer at once.
    EXPECT_EQ(nullptr, RendererOf(image).GetMesh());
    EXPECT_EQ(0, LudexEngine::UI::GraphicRegistry::GetGraphicsForCanvas(managedCanvas)->get_Count());
    graphic->set_enabled(true);
    WillRender();
    // The four builds are the first one, one for the two colour changes, one after culling ended
    // and one for enabling.
    EXPECT_EQ(4, graphic->populated);
    EXPECT_NE(nullptr, RendererOf(image).GetMesh());
}

TEST_F(UiGraphicsTest, AGraphicWithANegativeSizeUploadsAnEmptyMesh)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* image = RectObject("Image", canvas, Vector2f(-10.0f, 20.0f));
    CountingGraphic* graphic = GraphicOn(image);
    WillRender();
    // A width of -10 skips the geometry build, yet an upload still happens: the renderer ends up
    // with a mesh of zero vertices, not with a null mesh.
    EXPECT_EQ(0, graphic->populated);
    ASSERT_NE(nullptr, RendererOf(image).GetMesh());
    EXPECT_EQ(0u, RendererOf(image).GetMesh()->vertexData.GetVertexCount());
}

// A graphic whose object lost its canvas renderer (a damaged scene) raises NullReferenceException
// where it would upload, and the canvas update passes it over.
TEST_F(UiGraphicsTest, AGraphicWithoutACanvasRendererRaisesInsteadOfUploading)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* image = RectObject("Image", canvas);
    CountingGraphic* graphic = GraphicOn(image);
    DestroyObjectHighLevel(image->QueryComponent<UI::CanvasRenderer>(), true);
    // Makes sure the renderer is really gone, since the checks below would mean nothing with it
    // still present.
    ASSERT_EQ(nullptr, image->QueryComponent<UI::CanvasRenderer>());
    // Runs an action and returns the class name of the managed exception it raised, or "(none)".
    // Exceptions of other C++ types are not caught here.
    auto raised = [](auto&& action) {
        try
        {
            action();
        }
        catch (const ostrel::ManagedException& exception)
        {
            return std::string(ostrel_api_class_name(exception.Get()->klass));
        }
        return std::string("(none)");
    };
    // Both ways of generating the mesh end at the renderer, so both must raise.
    for (bool legacy : {false, true})
    {
        graphic->SetUseLegacyMeshGeneration(legacy);
        EXPECT_EQ("NullReferenceException", raised([&] { graphic->UpdateGeometry(); })) << legacy;
    }
    EXPECT_EQ("NullReferenceException", raised([&] { graphic->UpdateMaterial(); }));
    // The same graphic inside a full update: the exception must not escape to the caller of the
    // update.
    EXPECT_EQ("(none)", raised([&] { WillRender(); }));
    // Depth has a fallback of -1 and does not raise like the uploads above.
    EXPECT_EQ(-1, graphic->GetDepth());
}

TEST_F(UiGraphicsTest, TheRegistryRebuildsLayoutParentsFirstThenGraphicsAndGuardsItsQueues)
{
    GameObject* root = NewObject("Root");
    GameObject* child = NewObject("Child", root);
    GameObject* grandchild = NewObject("Grandchild", child);
    // Queued first although it lies deepest, so "1" coming before "2" in the result proves sorting
    // by depth and not the order of registration.
    StageRecorder* deep = Recorder(2, grandchild);
    StageRecorder* shallow = Recorder(1, child);
    // Sits on the root but is queued only during the run, after the sorting, so it follows 1 and 2
    // in spite of being higher up.
    StageRecorder* late = Recorder(3, root);
    StageRecorder* gone = Recorder(4, root);
    StageRecorder* graphic = Recorder(5, child);
    shallow->queueOnLayout = late;
    // Still alive when it is queued; the flag flips further down, before the update, so the
    // registry meets a dead element in its queue.
    gone->destroyed = false;
    graphic->requeueForGraphics = true;
    // Throws in both graphics stages. "5:4" and "5:graphic done" still follow "5:3", so one
    // failing element does not cut the run short.
    graphic->fail = true;

    auto element = [](StageRecorder* r) { return ostrel::As<ICanvasElement>(r); };
    CanvasUpdateRegistry::RegisterForLayoutRebuild(element(deep));
    // A second registration is refused, and the element later appears once per stage.
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterForLayoutRebuild(element(deep)));
    CanvasUpdateRegistry::RegisterForLayoutRebuild(element(shallow));
    CanvasUpdateRegistry::RegisterForLayoutRebuild(element(gone));
    EXPECT_TRUE(CanvasUpdateRegistry::TryRegisterForGraphicRebuild(element(graphic)));
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterForGraphicRebuild(element(graphic)));
    gone->destroyed = true;
    auto* clipper = ostrel::As<LudexEngine::UI::IClipper>(ostrel::New<ClipRecorder>());
    LudexEngine::UI::ClipperRegistry::Register(clipper);

    WillRender();
    // Unregistered before the second update below, which would otherwise log another "clip" and
    // break the check for an empty log.
    LudexEngine::UI::ClipperRegistry::Unregister(clipper);
    // The number after the colon is the stage: 0 to 2 belong to layout, 3 and 4 to graphics. One
    // stage visits the whole queue before the next begins, and the done callbacks come after the
    // last stage of their half.
    const std::vector<std::string> expected = {"4:layout done",  // dropped before the run, never rebuilt
        "1:0", "2:0",                                            // parents first
        "1:1", "2:1", "3:1",  // queued during the layout stage: rebuilt in the rest of this run
        "1:2", "2:2", "3:2", "1:layout done", "2:layout done", "3:layout done",
        "clip",  // clipping sees the final layout, before any geometry
        "5:3",
        "refused",  // no queueing for graphics while the graphics rebuild
        "5:4", "5:graphic done"};
    EXPECT_EQ(expected, StageLog());
    // The refused queueing and the exception from Rebuild both end up as log messages; neither
    // reaches WillRender's caller.
    EXPECT_TRUE(Logged("Trying to add an element to the graphic rebuild queue"));
    EXPECT_TRUE(Logged("rebuild failed"));
    // The guard flags must drop even after a rebuild threw, or later registrations would be
    // refused for good.
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());

    // Both queues are empty after the run.
    StageLog().clear();
    WillRender();
    EXPECT_TRUE(StageLog().empty());
}

TEST_F(UiGraphicsTest, TheUniqueListKeepsItsIndexThroughSwapRemovalGrowthAndSort)
{
    auto* list = ostrel::New<UniqueList<StageRecorder*>>();
    // A plain vector that goes through the same changes by simple means and serves as the expected
    // content and order.
    std::vector<StageRecorder*> model;
    std::vector<StageRecorder*> items;
    for (int32_t i = 0; i < 40; ++i)
    {
        items.push_back(ostrel::New<StageRecorder>());
        items.back()->id = i;
        ASSERT_TRUE(list->AddUnique(items.back()));
        model.push_back(items.back());
    }
    // Item 7 is already listed, so the call returns false and the list still matches the model.
    EXPECT_FALSE(list->AddUnique(items[7]));
    // Every item is indexed once, also those whose addition grew the index: removed, each is gone.
    auto* grown = ostrel::New<UniqueList<StageRecorder*>>();
    // Filled through Add, so this second list covers the other way in while its index grows.
    for (StageRecorder* item : items)
        grown->Add(item);
    for (StageRecorder* item : items)
    {
        ASSERT_TRUE(grown->Remove(item));
        EXPECT_FALSE(grown->Contains(item)) << item->id;
    }
    EXPECT_EQ(0, grown->get_Count());
    // A fixed seed gives the same sequence of victims in every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 25; ++round)
    {
        // Drawn from the full set of 40, so a victim may already have been removed; Remove must
        // then return false.
        StageRecorder* victim = items[random() % items.size()];
        const auto at = std::find(model.begin(), model.end(), victim);
        // The model is searched before it changes, so its answer is the expected result of Remove.
        EXPECT_EQ(at != model.end(), list->Remove(victim));
        if (at != model.end())
        {
            // The last item moves into the gap.
            *at = model.back();
            model.pop_back();
        }
    }
    // Stops the test on a count mismatch, since the loop below reads the list at the model's
    // positions.
    ASSERT_EQ(int32_t(model.size()), list->get_Count());
    for (size_t i = 0; i < model.size(); ++i)
    {
        // Checks both directions, from position to item and from item to position; a swap removal
        // has to update the two together.
        EXPECT_EQ(model[i], list->get_Item(int32_t(i)));
        EXPECT_EQ(int32_t(i), list->IndexOf(model[i]));
    }
    // Sorts by falling id, which moves items that were added in rising order. The index has to be
    // brought up to date for the new positions.
    list->Sort([](StageRecorder* a, StageRecorder* b) { return a->id > b->id; });
    for (int32_t i = 0; i < list->get_Count(); ++i)
        EXPECT_EQ(i, list->IndexOf(list->get_Item(i)));
    // A null item is refused before the list changes: every listed item stays indexed.
    const int32_t count = list->get_Count();
    StageRecorder* first = list->get_Item(0);
    EXPECT_THROW(list->AddUnique(nullptr), ostrel::ManagedException);
    EXPECT_THROW(list->set_Item(0, nullptr), ostrel::ManagedException);
    EXPECT_EQ(count, list->get_Count());
    EXPECT_EQ(first, list->get_Item(0));
    EXPECT_EQ(0, list->IndexOf(first));
    // Clear must empty the index as well as the items, or Contains would still find an old entry.
    list->Clear();
    EXPECT_EQ(0, list->get_Count());
    EXPECT_FALSE(list->Contains(items[0]));
    // Position 0 is valid even in an empty list, so it is the operation itself that is refused and
    // not the index.
    EXPECT_THROW(list->Insert(0, items[0]), ostrel::ManagedException);
}

TEST_F(UiGraphicsTest, TheVertexHelperBuildsStreamsAndRefusesTooManyVertices)
{
    auto* helper = ostrel::New<VertexHelper>();
    helper->Clear();
    EXPECT_EQ(0, helper->GetCurrentVertCount());
    EXPECT_EQ(0, helper->GetCurrentIndexCount());
    // Clearing a new helper does not create its lists, and the counts must still answer 0 without
    // them.
    EXPECT_FALSE(helper->m_ListsInitialized);

    const LudexEngine::Color32 white{255, 255, 255, 255};
    for (int32_t i = 0; i < 4; ++i)
        helper->AddVert(LudexEngine::Vector3{float(i), 0.0f, 0.0f}, white, LudexEngine::Vector2{0.5f, 0.5f});
    LudexEngine::UI::UIVertex vertex{};
    helper->PopulateUIVertex(&vertex, 3);
    EXPECT_EQ(3.0f, vertex.position.x);
    // The short AddVert fills in the rest: a zero second UV set, a normal along -z and a tangent
    // of x = 1 with w = -1.
    EXPECT_EQ(0.0f, vertex.uv1.x);
    EXPECT_EQ(-1.0f, vertex.normal.z);
    EXPECT_EQ(1.0f, vertex.tangent.x);
    EXPECT_EQ(-1.0f, vertex.tangent.w);

    auto* quad = ostrel::Array<LudexEngine::UI::UIVertex>::New(4);
    for (int i = 0; i < 4; ++i)
    {
        (*quad)[i].uv2 = LudexEngine::Vector2{9.0f, 9.0f};
        (*quad)[i].position.y = float(i);
    }
    helper->AddUIVertexQuad(quad);
    ASSERT_EQ(6, helper->GetCurrentIndexCount());
    // The quad starts at vertex 4, behind the four single vertices, so its corners 0, 1, 2 and 2,
    // 3, 0 become 4, 5, 6 and 6, 7, 4.
    const int32_t expected[6] = {4, 5, 6, 6, 7, 4};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], helper->m_Indices->get_Item(i));
    // Vertex 6 is the quad's third corner, which was given a uv2 of 9.
    helper->PopulateUIVertex(&vertex, 6);
    EXPECT_EQ(0.0f, vertex.uv2.x);  // the quad's uv2 is not kept
    // With eight vertices the last valid index is 7.
    EXPECT_THROW(helper->PopulateUIVertex(&vertex, 8), ostrel::ManagedException);

    auto* mesh = ostrel::New<LudexEngine::Mesh>();
    helper->FillMesh(mesh);
    // The managed mesh keeps a pointer to its native object, taken as an Object first and then
    // narrowed to Mesh.
    const Mesh& native = *static_cast<Mesh*>(static_cast<Object*>(mesh->m_CachedPtr.value));
    EXPECT_EQ(8u, native.GetVertexCount());
    // Only the quad contributes indices; the first four vertices belong to no triangle.
    EXPECT_EQ(6u, native.GetIndices().size());
    // The last UV set is written for all eight vertices, although none of them was given a value
    // for it.
    EXPECT_EQ(8u, native.GetUVs(3).size());

    // 64,999 vertices fit a mesh; 65,000 leave it empty with an argument error.
    helper->Clear();
    for (int32_t i = 0; i < 64999; ++i)
        helper->AddVert(LudexEngine::Vector3{0.0f, 0.0f, 0.0f}, white, LudexEngine::Vector2{0.0f, 0.0f});
    // Refills the same mesh, so the earlier eight vertices are replaced and not added to.
    helper->FillMesh(mesh);
    EXPECT_EQ(64999u, native.GetVertexCount());
    helper->AddVert(LudexEngine::Vector3{0.0f, 0.0f, 0.0f}, white, LudexEngine::Vector2{0.0f, 0.0f});
    try
    {
        helper->FillMesh(mesh);
        // Reached only if no exception was thrown, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "65,000 vertices were accepted";
    }
    catch (const ostrel::ManagedException& e)
    {
        EXPECT_STREQ("ArgumentException",
            ostrel_api_class_name(ostrel_api_object_class(reinterpret_cast<OstrelObject*>(e.Get()))));
    }
    // The mesh loses its earlier 64,999 vertices too: the refusal leaves it empty, not with the
    // old content.
    EXPECT_EQ(0u, native.GetVertexCount());
    helper->Dispose();
    // A disposed helper can still be asked for its count and reports itself as empty.
    EXPECT_FALSE(helper->m_ListsInitialized);
    EXPECT_EQ(0, helper->GetCurrentVertCount());
}

namespace
{
    // Field by field: the record's float members compare exactly.
    bool SameUiVertexRecord(const LudexEngine::UI::UIVertex& a, const LudexEngine::UI::UIVertex& b)
    {
        // No tolerance is needed, because the values compared are copied through lists and meshes
        // and never computed on.
        auto same2 = [](LudexEngine::Vector2 x, LudexEngine::Vector2 y) { return x.x == y.x && x.y == y.y; };
        return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
            a.normal.x == b.normal.x && a.normal.y == b.normal.y && a.normal.z == b.normal.z &&
            a.tangent.x == b.tangent.x && a.tangent.y == b.tangent.y && a.tangent.z == b.tangent.z &&
            a.tangent.w == b.tangent.w && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
            a.color.a == b.color.a && same2(a.uv0, b.uv0) && same2(a.uv1, b.uv1) && same2(a.uv2, b.uv2) &&
            same2(a.uv3, b.uv3);
    }
}

TEST_F(UiGraphicsTest, VertexStreamFormsCrossTheNativeConversions)
{
    using LudexEngine::UI::UIVertex;
    using VertexList = System::Collections::Generic::List<UIVertex>;
    using IndexList = System::Collections::Generic::List<int32_t>;
    // Mixes the index with different constants so that swapped channels or records show up. For i
    // = 2 the position is (2, 2.5, 0.25), the colour (2, 12, 20, 255) and uv2 (2, 2); the second
    // UV component is the number of the set.
    auto record = [](int32_t i) {
        const float f = float(i);
        UIVertex v{};
        v.position = LudexEngine::Vector3{f, f + 0.5f, 0.25f};
        v.normal = LudexEngine::Vector3{0.0f, f, -1.0f};
        v.tangent = LudexEngine::Vector4{1.0f, 0.0f, f, -1.0f};
        v.color = LudexEngine::Color32{uint8_t(i), uint8_t(10 + i), 20, 255};
        v.uv0 = LudexEngine::Vector2{f, 0.0f};
        v.uv1 = LudexEngine::Vector2{f, 1.0f};
        v.uv2 = LudexEngine::Vector2{f, 2.0f};
        v.uv3 = LudexEngine::Vector2{f, 3.0f};
        return v;
    };
    auto same = [](const UIVertex& a, const UIVertex& b) { return SameUiVertexRecord(a, b); };
    auto* records = ostrel::New<VertexList>();
    for (int32_t i = 0; i < 6; ++i)
        records->Add(record(i));
    auto* indices = ostrel::New<IndexList>();
    for (int32_t index : {2, 1, 0})
        indices->Add(index);

    // The records replace two earlier vertices; the indices join the earlier ones unchanged.
    auto* helper = ostrel::New<VertexHelper>();
    const LudexEngine::Color32 white{255, 255, 255, 255};
    helper->AddVert(LudexEngine::Vector3{9.0f, 9.0f, 9.0f}, white, LudexEngine::Vector2{0.0f, 0.0f});
    helper->AddVert(LudexEngine::Vector3{8.0f, 8.0f, 8.0f}, white, LudexEngine::Vector2{0.0f, 0.0f});
    // Leaves three indices in the helper, so the next call shows what happens to existing ones.
    helper->AddTriangle(0, 1, 1);
    helper->AddUIVertexStream(records, indices);
    // Six and not eight: the stream replaced the two vertices at 9 and 8.
    ASSERT_EQ(6, helper->GetCurrentVertCount());
    ASSERT_EQ(6, helper->GetCurrentIndexCount());
    // The new indices 2, 1, 0 follow the old 0, 1, 1 and are not shifted by the two vertices that
    // were there before.
    const int32_t appended[6] = {0, 1, 1, 2, 1, 0};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(appended[i], helper->m_Indices->get_Item(i));
    UIVertex vertex{};
    for (int32_t i = 0; i < 6; ++i)
    {
        helper->PopulateUIVertex(&vertex, i);
        EXPECT_TRUE(same(record(i), vertex)) << i;
    }

    // A triangle stream numbers its vertices 0..n-1.
    helper->AddUIVertexTriangleStream(records);
    ASSERT_EQ(6, helper->GetCurrentIndexCount());
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(i, helper->m_Indices->get_Item(i));

    // A quad of four vertices comes back as six records, shared corners repeated.
    helper->Clear();
    auto* quad = ostrel::Array<UIVertex>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        (*quad)[i] = record(i);
    helper->AddUIVertexQuad(quad);
    auto* expanded = ostrel::New<VertexList>();
    // A leftover record that has to disappear: the result must hold 6 entries, not 7.
    expanded->Add(record(7));
    helper->GetUIVertexStream(expanded);
    ASSERT_EQ(6, expanded->get_Count());
    // The quad's two triangles, 0, 1, 2 and 2, 3, 0, which repeat corners 0 and 2.
    const int32_t corners[6] = {0, 1, 2, 2, 3, 0};
    for (int32_t i = 0; i < 6; ++i)
    {
        // Compared with the helper's own vertices and not with record(i), because adding a quad
        // does not keep uv2.
        helper->PopulateUIVertex(&vertex, corners[i]);
        EXPECT_TRUE(same(vertex, expanded->get_Item(i))) << i;
    }

    // Null lists change nothing.
    helper->AddUIVertexTriangleStream(nullptr);
    helper->GetUIVertexStream(nullptr);
    helper->AddUIVertexStream(nullptr, nullptr);
    // Still the quad's four vertices and six indices from before the three null calls.
    EXPECT_EQ(4, helper->GetCurrentVertCount());
    EXPECT_EQ(6, helper->GetCurrentIndexCount());
    EXPECT_FALSE(Logged("UI vertex streams"));
    helper->Dispose();
}

TEST_F(UiGraphicsTest, AHelperMadeFromAMeshReadsBackItsStreamsAndIndices)
{
    using LudexEngine::UI::UIVertex;
    auto* source = ostrel::New<VertexHelper>();
    for (int32_t i = 0; i < 5; ++i)
    {
        UIVertex v{};
        // The values depend on the index in several channels, so a channel or vertex that is mixed
        // up on the way through the mesh is noticed.
        v.position = LudexEngine::Vector3{float(i), 2.0f * float(i), 0.5f};
        v.normal = LudexEngine::Vector3{0.0f, 1.0f, float(i)};
        v.tangent = LudexEngine::Vector4{1.0f, float(i), 0.0f, -1.0f};
        v.color = LudexEngine::Color32{uint8_t(10 * i), 20, 30, 255};
        v.uv0 = LudexEngine::Vector2{float(i), 0.0f};
        v.uv1 = LudexEngine::Vector2{float(i), 1.0f};
        v.uv2 = LudexEngine::Vector2{float(i), 2.0f};
        v.uv3 = LudexEngine::Vector2{float(i), 3.0f};
        // This form of AddVert takes the whole record, including the normal, the tangent and all
        // four UV sets.
        source->AddVert(v);
    }
    source->AddTriangle(0, 1, 2);
    // Runs backwards, so the test also notices if the order of indices within a triangle is not
    // preserved.
    source->AddTriangle(4, 3, 2);
    auto* mesh = ostrel::New<LudexEngine::Mesh>();
    source->FillMesh(mesh);

    auto* copy = ostrel::New<VertexHelper>(mesh);
    // Both counts are asserted because the loops below index into the copy.
    ASSERT_EQ(5, copy->GetCurrentVertCount());
    ASSERT_EQ(6, copy->GetCurrentIndexCount());
    UIVertex expected{}, got{};
    for (int32_t i = 0; i < 5; ++i)
    {
        source->PopulateUIVertex(&expected, i);
        copy->PopulateUIVertex(&got, i);
        EXPECT_TRUE(SameUiVertexRecord(expected, got)) << i;
    }
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(source->m_Indices->get_Item(i), copy->m_Indices->get_Item(i)) << i;

    // A mesh without a channel gives an empty array for it; only sub-mesh 0 exists.
    auto* bare = ostrel::New<LudexEngine::Mesh>();
    auto* positions = ostrel::New<System::Collections::Generic::List<LudexEngine::Vector3>>();
    positions->Add(LudexEngine::Vector3{1.0f, 2.0f, 3.0f});
    bare->SetVertices(positions);
    EXPECT_EQ(1, bare->get_vertices()->Length());
    EXPECT_EQ(0, bare->get_uv3()->Length());
    EXPECT_EQ(0, bare->get_colors32()->Length());
    // Sub-mesh 0 of a mesh without triangles is valid and simply has no indices.
    EXPECT_EQ(0, bare->GetIndices(0)->Length());
    // Sub-mesh 1 does not exist; the call logs an error and returns an empty array instead of
    // throwing or returning null.
    EXPECT_EQ(0, bare->GetIndices(1)->Length());
    EXPECT_TRUE(Logged("Failed getting indices. Submesh index is out of bounds."));
    auto* partial = ostrel::New<VertexHelper>(bare);
    EXPECT_EQ(1, partial->GetCurrentVertCount());
    // A channel the mesh lacks stays an empty list, so after this constructor the lists can be
    // shorter than the vertex count of 1.
    EXPECT_EQ(0, partial->m_Uv2S->get_Count());
    source->Dispose();
    copy->Dispose();
    partial->Dispose();
}

TEST_F(UiGraphicsTest, MeshWritesOutsideTheirArraysAreRefused)
{
    auto* mesh = ostrel::New<LudexEngine::Mesh>();
    auto* vertices = ostrel::New<System::Collections::Generic::List<LudexEngine::Vector3>>();
    vertices->Add(LudexEngine::Vector3{1.0f, 2.0f, 3.0f});
    vertices->Add(LudexEngine::Vector3{4.0f, 5.0f, 6.0f});
    vertices->Add(LudexEngine::Vector3{7.0f, 8.0f, 9.0f});
    mesh->SetVertices(vertices);
    EXPECT_EQ(3, mesh->get_vertexCount());
    // Claims 1000 elements from the backing array of a list holding three vectors; the call has to
    // throw before reading past its end.
    EXPECT_THROW(mesh->SetListForChannel(0, 0, 3, vertices->_items.Get(), 1000), ostrel::ManagedException);
    EXPECT_THROW(mesh->SetListForChannel(3, 0, 3, vertices->_items.Get(), 1), ostrel::ManagedException);
    auto* triangles = ostrel::New<System::Collections::Generic::List<int32_t>>();
    // Index 3 is one past the last of the three vertices.
    for (int32_t index : {0, 1, 3})
        triangles->Add(index);
    mesh->SetTriangles(triangles, 0);
    // A bad index is reported in the log and does not throw, unlike the channel writes above.
    EXPECT_TRUE(Logged("referencing out of bounds vertices"));
    const Mesh& native = *static_cast<Mesh*>(static_cast<Object*>(mesh->m_CachedPtr.value));
    // The whole list is dropped, including the valid indices 0 and 1.
    EXPECT_TRUE(native.GetIndices().empty());
}
