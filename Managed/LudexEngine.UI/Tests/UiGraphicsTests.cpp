// The drawing side of the UI over the real engine: graphics rebuilt once per frame by the canvas
// update registry and uploaded to their canvas renderers, the registry's order and refusals, the
// unique list, the vertex helper, raycast filters, the layout core and the rectangle utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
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

namespace UiEventTests
{
    using LudexEngine::UI::CanvasUpdateRegistry;
    using LudexEngine::UI::CanvasUpdateStage;
    using LudexEngine::UI::ICanvasElement;

    std::vector<std::string>& StageLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    void CountWillRender()
    {
        StageLog().push_back("will render");
    }

    // A graphic that counts how often it builds its geometry.
    struct CountingGraphic : LudexEngine::UI::Graphic
    {
        int32_t populated;

        void _ctor() { Graphic::_ctor(); }
        void OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh)
        {
            ++populated;
            Graphic::OnPopulateMeshImpl(vh);
        }
    };

    // A rebuild element that logs "<id>:<stage>" and its done callbacks.
    struct StageRecorder : System::Object
    {
        ostrel::Ref<LudexEngine::Transform> transform;
        ostrel::Ref<StageRecorder> queueOnLayout;
        int32_t id;
        bool destroyed;
        bool requeueForGraphics;
        bool fail;

        void _ctor() {}
        void Rebuild(CanvasUpdateStage stage)
        {
            StageLog().push_back(std::to_string(id) + ":" + std::to_string(int32_t(stage)));
            if (stage == CanvasUpdateStage::Layout && queueOnLayout.Get() != nullptr)
                CanvasUpdateRegistry::RegisterForLayoutRebuild(ostrel::As<ICanvasElement>(queueOnLayout.Get()));
            if (stage == CanvasUpdateStage::BeforeRender && requeueForGraphics)
                StageLog().push_back(
                    CanvasUpdateRegistry::TryRegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this))
                        ? "requeued"
                        : "refused");
            if (fail)
                ostrel::ThrowNew("System", "InvalidOperationException", "rebuild failed");
        }
        LudexEngine::Transform* GetTransform() { return transform; }
        void OnLayoutRebuildDone() { StageLog().push_back(std::to_string(id) + ":layout done"); }
        void OnGraphicRebuildDone() { StageLog().push_back(std::to_string(id) + ":graphic done"); }
        bool IsDestroyed() { return destroyed; }
    };

    // A clipper that logs "clip" each time the registry runs it.
    struct ClipRecorder : System::Object
    {
        void _ctor() {}
        void PerformClipping() { StageLog().push_back("clip"); }
    };

    // Reports fixed sizes at a fixed priority, as a text graphic would.
    struct FixedSizeSource : LudexEngine::MonoBehaviour
    {
        float minWidth;
        float preferredWidth;
        int32_t priority;

        void CalculateHorizontalInput() {}
        void CalculateVerticalInput() {}
        float GetMinWidth() { return minWidth; }
        float GetPreferredWidth() { return preferredWidth; }
        float GetFlexibleWidth() { return -1.0f; }
        float GetMinHeight() { return -1.0f; }
        float GetPreferredHeight() { return -1.0f; }
        float GetFlexibleHeight() { return -1.0f; }
        int32_t GetLayoutPriority() { return priority; }
    };

    // A layout group that logs the passes it receives as "<pass> <object>".
    struct PassGroup : LudexEngine::MonoBehaviour
    {
        void Note(const char* pass);
        void CalculateHorizontalInput() { Note("calc-x"); }
        void CalculateVerticalInput() { Note("calc-y"); }
        float GetMinWidth() { return -1.0f; }
        float GetPreferredWidth() { return -1.0f; }
        float GetFlexibleWidth() { return -1.0f; }
        float GetMinHeight() { return -1.0f; }
        float GetPreferredHeight() { return -1.0f; }
        float GetFlexibleHeight() { return -1.0f; }
        int32_t GetLayoutPriority() { return 0; }
        void ApplyHorizontalLayout() { Note("apply-x"); }
        void ApplyVerticalLayout() { Note("apply-y"); }
    };

    // A self controller (a fitter) that logs its passes.
    struct PassFitter : LudexEngine::MonoBehaviour
    {
        void ApplyHorizontalLayout();
        void ApplyVerticalLayout() {}
    };

    void PassGroup::Note(const char* pass)
    {
        StageLog().push_back(std::string(pass) + " " + LudexEngine::EventSystems::UiText::NameOf(get_gameObject()));
    }

    void PassFitter::ApplyHorizontalLayout()
    {
        StageLog().push_back("fit-x " + LudexEngine::EventSystems::UiText::NameOf(get_gameObject()));
    }
}

OSTREL_CLASS(UiEventTests::CountingGraphic, LudexEngine::UI::Graphic)
{
    OSTREL_FIELD(populated)
    OSTREL_CTOR()
    OSTREL_OVERRIDE(OnPopulateMesh)
}

OSTREL_CLASS(UiEventTests::ClipRecorder, System::Object)
{
    OSTREL_IMPLEMENTS(LudexEngine::UI::IClipper)
    OSTREL_CTOR()
    OSTREL_METHOD(PerformClipping)
}

OSTREL_CLASS(UiEventTests::StageRecorder, System::Object)
{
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

namespace
{
    class UiGraphicsTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            StageLog().clear();
        }

        // An active object with a rect transform of the size (and, when given, under the parent).
        GameObject* RectObject(const char* name, GameObject* parent, Vector2f size = Vector2f(100.0f, 50.0f))
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            go.QueryComponent<UI::RectTransform>()->SetSizeDelta(size);
            return &go;
        }
        GameObject* CanvasObject(const char* name)
        {
            GameObject* go = RectObject(name, nullptr, Vector2f(400.0f, 300.0f));
            AddComponent(*go, TypeOf<UI::Canvas>());
            return go;
        }
        CountingGraphic* GraphicOn(GameObject* go)
        {
            AddComponent(*go, TypeOf<UI::CanvasRenderer>());
            return AddTest<CountingGraphic>(go, "CountingGraphic");
        }
        static UI::CanvasRenderer& RendererOf(GameObject* go) { return *go->QueryComponent<UI::CanvasRenderer>(); }
        // The frame's canvas update, as the engine sends it before drawing canvases.
        static void WillRender() { LudexEngine::UIModule::Canvas::SendWillRenderCanvases(); }
        bool Logged(const std::string& part) const
        {
            for (const std::string& message : m_Log.Messages())
                if (message.find(part) != std::string::npos)
                    return true;
            return false;
        }

        StageRecorder* Recorder(int32_t id, GameObject* at)
        {
            auto* recorder = ostrel::New<StageRecorder>();
            recorder->id = id;
            recorder->transform = reinterpret_cast<LudexEngine::Transform*>(
                Scripting::GetManagedWrapper(at->QueryComponent<Transform>()));
            return recorder;
        }
    };

    struct QuadVertex
    {
        float x, y, z;
        uint8_t rgba[4];
    };

    std::vector<QuadVertex> VerticesOf(const SharedMeshData& mesh)
    {
        std::vector<QuadVertex> out;
        const StridedPointer positions = mesh.vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer colors = mesh.vertexData.GetChannelData(kVertexColor, 0);
        for (uint32_t v = 0; v < mesh.vertexData.GetVertexCount(); ++v)
        {
            QuadVertex q{};
            std::memcpy(&q.x, positions.data + v * positions.stride, 12);
            std::memcpy(q.rgba, colors.data + v * colors.stride, 4);
            out.push_back(q);
        }
        return out;
    }
}

TEST_F(UiGraphicsTest, ADirtyGraphicRebuildsOnceAtTheNextCanvasUpdateAndUploadsItsQuad)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* image = RectObject("Image", canvas);
    CountingGraphic* graphic = GraphicOn(image);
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
    EXPECT_EQ(6u, mesh->GetIndexCount());
    EXPECT_EQ(1, RendererOf(image).GetMaterialCount());

    // Two colour changes before the next update cost one rebuild; the same colour costs none.
    graphic->SetColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
    graphic->SetColor(Color{0.0f, 0.5f, 0.0f, 1.0f});
    WillRender();
    EXPECT_EQ(2, graphic->populated);
    EXPECT_EQ(127, VerticesOf(*RendererOf(image).GetMesh())[0].rgba[1]);
    EXPECT_EQ(0, VerticesOf(*RendererOf(image).GetMesh())[0].rgba[0]);
    graphic->SetColor(Color{0.0f, 0.5f, 0.0f, 1.0f});
    WillRender();
    EXPECT_EQ(2, graphic->populated);

    // A culled renderer is passed over and keeps the graphic dirty until culling ends.
    RendererOf(image).SetCull(true);
    graphic->SetColor(Color{0.0f, 0.0f, 1.0f, 1.0f});
    WillRender();
    EXPECT_EQ(2, graphic->populated);
    RendererOf(image).SetCull(false);
    graphic->OnCullingChanged();
    WillRender();
    EXPECT_EQ(3, graphic->populated);
    EXPECT_EQ(255, VerticesOf(*RendererOf(image).GetMesh())[0].rgba[2]);

    // Disabling clears the renderer and leaves the canvas's graphics; enabling marks it all dirty.
    auto* managedCanvas = reinterpret_cast<LudexEngine::UIModule::Canvas*>(
        Scripting::GetManagedWrapper(canvas->QueryComponent<UI::Canvas>()));
    EXPECT_EQ(1, LudexEngine::UI::GraphicRegistry::GetGraphicsForCanvas(managedCanvas)->get_Count());
    graphic->set_enabled(false);
    EXPECT_EQ(nullptr, RendererOf(image).GetMesh());
    EXPECT_EQ(0, LudexEngine::UI::GraphicRegistry::GetGraphicsForCanvas(managedCanvas)->get_Count());
    graphic->set_enabled(true);
    WillRender();
    EXPECT_EQ(4, graphic->populated);
    EXPECT_NE(nullptr, RendererOf(image).GetMesh());
}

TEST_F(UiGraphicsTest, AGraphicWithANegativeSizeUploadsAnEmptyMesh)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* image = RectObject("Image", canvas, Vector2f(-10.0f, 20.0f));
    CountingGraphic* graphic = GraphicOn(image);
    WillRender();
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
    ASSERT_EQ(nullptr, image->QueryComponent<UI::CanvasRenderer>());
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
    for (bool legacy : {false, true})
    {
        graphic->SetUseLegacyMeshGeneration(legacy);
        EXPECT_EQ("NullReferenceException", raised([&] { graphic->UpdateGeometry(); })) << legacy;
    }
    EXPECT_EQ("NullReferenceException", raised([&] { graphic->UpdateMaterial(); }));
    EXPECT_EQ("(none)", raised([&] { WillRender(); }));
    EXPECT_EQ(-1, graphic->GetDepth());
}

TEST_F(UiGraphicsTest, TheRegistryRebuildsLayoutParentsFirstThenGraphicsAndGuardsItsQueues)
{
    GameObject* root = NewObject("Root");
    GameObject* child = NewObject("Child", root);
    GameObject* grandchild = NewObject("Grandchild", child);
    StageRecorder* deep = Recorder(2, grandchild);
    StageRecorder* shallow = Recorder(1, child);
    StageRecorder* late = Recorder(3, root);
    StageRecorder* gone = Recorder(4, root);
    StageRecorder* graphic = Recorder(5, child);
    shallow->queueOnLayout = late;
    gone->destroyed = false;
    graphic->requeueForGraphics = true;
    graphic->fail = true;

    auto element = [](StageRecorder* r) { return ostrel::As<ICanvasElement>(r); };
    CanvasUpdateRegistry::RegisterForLayoutRebuild(element(deep));
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterForLayoutRebuild(element(deep)));
    CanvasUpdateRegistry::RegisterForLayoutRebuild(element(shallow));
    CanvasUpdateRegistry::RegisterForLayoutRebuild(element(gone));
    EXPECT_TRUE(CanvasUpdateRegistry::TryRegisterForGraphicRebuild(element(graphic)));
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterForGraphicRebuild(element(graphic)));
    gone->destroyed = true;
    auto* clipper = ostrel::As<LudexEngine::UI::IClipper>(ostrel::New<ClipRecorder>());
    LudexEngine::UI::ClipperRegistry::Register(clipper);

    WillRender();
    LudexEngine::UI::ClipperRegistry::Unregister(clipper);
    const std::vector<std::string> expected = {"4:layout done",  // dropped before the run, never rebuilt
        "1:0", "2:0",                                            // parents first
        "1:1", "2:1", "3:1",  // queued during the layout stage: rebuilt in the rest of this run
        "1:2", "2:2", "3:2", "1:layout done", "2:layout done", "3:layout done",
        "clip",  // clipping sees the final layout, before any geometry
        "5:3",
        "refused",  // no queueing for graphics while the graphics rebuild
        "5:4", "5:graphic done"};
    EXPECT_EQ(expected, StageLog());
    EXPECT_TRUE(Logged("Trying to add an element to the graphic rebuild queue"));
    EXPECT_TRUE(Logged("rebuild failed"));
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
    std::vector<StageRecorder*> model;
    std::vector<StageRecorder*> items;
    for (int32_t i = 0; i < 40; ++i)
    {
        items.push_back(ostrel::New<StageRecorder>());
        items.back()->id = i;
        ASSERT_TRUE(list->AddUnique(items.back()));
        model.push_back(items.back());
    }
    EXPECT_FALSE(list->AddUnique(items[7]));
    // Every item is indexed once, also those whose addition grew the index: removed, each is gone.
    auto* grown = ostrel::New<UniqueList<StageRecorder*>>();
    for (StageRecorder* item : items)
        grown->Add(item);
    for (StageRecorder* item : items)
    {
        ASSERT_TRUE(grown->Remove(item));
        EXPECT_FALSE(grown->Contains(item)) << item->id;
    }
    EXPECT_EQ(0, grown->get_Count());
    std::mt19937 random(5);
    for (int round = 0; round < 25; ++round)
    {
        StageRecorder* victim = items[random() % items.size()];
        const auto at = std::find(model.begin(), model.end(), victim);
        EXPECT_EQ(at != model.end(), list->Remove(victim));
        if (at != model.end())
        {
            // The last item moves into the gap.
            *at = model.back();
            model.pop_back();
        }
    }
    ASSERT_EQ(int32_t(model.size()), list->get_Count());
    for (size_t i = 0; i < model.size(); ++i)
    {
        EXPECT_EQ(model[i], list->get_Item(int32_t(i)));
        EXPECT_EQ(int32_t(i), list->IndexOf(model[i]));
    }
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
    list->Clear();
    EXPECT_EQ(0, list->get_Count());
    EXPECT_FALSE(list->Contains(items[0]));
    EXPECT_THROW(list->Insert(0, items[0]), ostrel::ManagedException);
}

TEST_F(UiGraphicsTest, TheVertexHelperBuildsStreamsAndRefusesTooManyVertices)
{
    auto* helper = ostrel::New<VertexHelper>();
    helper->Clear();
    EXPECT_EQ(0, helper->GetCurrentVertCount());
    EXPECT_EQ(0, helper->GetCurrentIndexCount());
    EXPECT_FALSE(helper->m_ListsInitialized);

    const LudexEngine::Color32 white{255, 255, 255, 255};
    for (int32_t i = 0; i < 4; ++i)
        helper->AddVert(LudexEngine::Vector3{float(i), 0.0f, 0.0f}, white, LudexEngine::Vector2{0.5f, 0.5f});
    LudexEngine::UI::UIVertex vertex{};
    helper->PopulateUIVertex(&vertex, 3);
    EXPECT_EQ(3.0f, vertex.position.x);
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
    const int32_t expected[6] = {4, 5, 6, 6, 7, 4};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], helper->m_Indices->get_Item(i));
    helper->PopulateUIVertex(&vertex, 6);
    EXPECT_EQ(0.0f, vertex.uv2.x);  // the quad's uv2 is not kept
    EXPECT_THROW(helper->PopulateUIVertex(&vertex, 8), ostrel::ManagedException);

    auto* mesh = ostrel::New<LudexEngine::Mesh>();
    helper->FillMesh(mesh);
    const Mesh& native = *static_cast<Mesh*>(static_cast<Object*>(mesh->m_CachedPtr.value));
    EXPECT_EQ(8u, native.GetVertexCount());
    EXPECT_EQ(6u, native.GetIndices().size());
    EXPECT_EQ(8u, native.GetUVs(3).size());

    // 64,999 vertices fit a mesh; 65,000 leave it empty with an argument error.
    helper->Clear();
    for (int32_t i = 0; i < 64999; ++i)
        helper->AddVert(LudexEngine::Vector3{0.0f, 0.0f, 0.0f}, white, LudexEngine::Vector2{0.0f, 0.0f});
    helper->FillMesh(mesh);
    EXPECT_EQ(64999u, native.GetVertexCount());
    helper->AddVert(LudexEngine::Vector3{0.0f, 0.0f, 0.0f}, white, LudexEngine::Vector2{0.0f, 0.0f});
    try
    {
        helper->FillMesh(mesh);
        ADD_FAILURE() << "65,000 vertices were accepted";
    }
    catch (const ostrel::ManagedException& e)
    {
        EXPECT_STREQ("ArgumentException",
            ostrel_api_class_name(ostrel_api_object_class(reinterpret_cast<OstrelObject*>(e.Get()))));
    }
    EXPECT_EQ(0u, native.GetVertexCount());
    helper->Dispose();
    EXPECT_FALSE(helper->m_ListsInitialized);
    EXPECT_EQ(0, helper->GetCurrentVertCount());
}

namespace
{
    // Field by field: the record's float members compare exactly.
    bool SameUiVertexRecord(const LudexEngine::UI::UIVertex& a, const LudexEngine::UI::UIVertex& b)
    {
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
    helper->AddTriangle(0, 1, 1);
    helper->AddUIVertexStream(records, indices);
    ASSERT_EQ(6, helper->GetCurrentVertCount());
    ASSERT_EQ(6, helper->GetCurrentIndexCount());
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
    expanded->Add(record(7));
    helper->GetUIVertexStream(expanded);
    ASSERT_EQ(6, expanded->get_Count());
    const int32_t corners[6] = {0, 1, 2, 2, 3, 0};
    for (int32_t i = 0; i < 6; ++i)
    {
        helper->PopulateUIVertex(&vertex, corners[i]);
        EXPECT_TRUE(same(vertex, expanded->get_Item(i))) << i;
    }

    // Null lists change nothing.
    helper->AddUIVertexTriangleStream(nullptr);
    helper->GetUIVertexStream(nullptr);
    helper->AddUIVertexStream(nullptr, nullptr);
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
        v.position = LudexEngine::Vector3{float(i), 2.0f * float(i), 0.5f};
        v.normal = LudexEngine::Vector3{0.0f, 1.0f, float(i)};
        v.tangent = LudexEngine::Vector4{1.0f, float(i), 0.0f, -1.0f};
        v.color = LudexEngine::Color32{uint8_t(10 * i), 20, 30, 255};
        v.uv0 = LudexEngine::Vector2{float(i), 0.0f};
        v.uv1 = LudexEngine::Vector2{float(i), 1.0f};
        v.uv2 = LudexEngine::Vector2{float(i), 2.0f};
        v.uv3 = LudexEngine::Vector2{float(i), 3.0f};
        source->AddVert(v);
    }
    source->AddTriangle(0, 1, 2);
    source->AddTriangle(4, 3, 2);
    auto* mesh = ostrel::New<LudexEngine::Mesh>();
    source->FillMesh(mesh);

    auto* copy = ostrel::New<VertexHelper>(mesh);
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
    EXPECT_EQ(0, bare->GetIndices(0)->Length());
    EXPECT_EQ(0, bare->GetIndices(1)->Length());
    EXPECT_TRUE(Logged("Failed getting indices. Submesh index is out of bounds."));
    auto* partial = ostrel::New<VertexHelper>(bare);
    EXPECT_EQ(1, partial->GetCurrentVertCount());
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
    EXPECT_THROW(mesh->SetListForChannel(0, 0, 3, vertices->_items.Get(), 1000), ostrel::ManagedException);
    EXPECT_THROW(mesh->SetListForChannel(3, 0, 3, vertices->_items.Get(), 1), ostrel::ManagedException);
    auto* triangles = ostrel::New<System::Collections::Generic::List<int32_t>>();
    for (int32_t index : {0, 1, 3})
        triangles->Add(index);
    mesh->SetTriangles(triangles, 0);
    EXPECT_TRUE(Logged("referencing out of bounds vertices"));
    const Mesh& native = *static_cast<Mesh*>(static_cast<Object*>(mesh->m_CachedPtr.value));
    EXPECT_TRUE(native.GetIndices().empty());
}

TEST_F(UiGraphicsTest, RaycastFiltersFollowGroupsUpToACanvasThatOverridesSorting)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* outer = RectObject("Outer", canvas);
    GameObject* inner = RectObject("Inner", outer);
    GameObject* image = RectObject("Image", inner);
    CountingGraphic* graphic = GraphicOn(image);
    auto* outerGroup = static_cast<UI::CanvasGroup*>(AddComponent(*outer, TypeOf<UI::CanvasGroup>()));
    const LudexEngine::Vector2 point{0.0f, 0.0f};

    EXPECT_TRUE(graphic->Raycast(point, nullptr));
    outerGroup->SetBlocksRaycasts(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
    // A group that ignores its parents answers for the groups above it.
    auto* innerGroup = static_cast<UI::CanvasGroup*>(AddComponent(*inner, TypeOf<UI::CanvasGroup>()));
    innerGroup->SetIgnoreParentGroups(true);
    EXPECT_TRUE(graphic->Raycast(point, nullptr));
    innerGroup->SetBlocksRaycasts(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
    // A canvas that overrides sorting ends the walk after its own object.
    innerGroup->SetBlocksRaycasts(true);
    innerGroup->SetIgnoreParentGroups(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
    auto* nested = static_cast<UI::Canvas*>(AddComponent(*inner, TypeOf<UI::Canvas>()));
    nested->SetOverrideSorting(true);
    EXPECT_TRUE(graphic->Raycast(point, nullptr));
    graphic->set_enabled(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
}

TEST_F(UiGraphicsTest, LayoutSizesResolveByPriorityThenByTheLargestValue)
{
    struct Row
    {
        const char* what;
        float elementPreferred;
        int32_t elementPriority;
        float elementMin;
        bool elementEnabled;
        float expectedPreferred;
        float expectedMin;
        float elementFlexible;
        float expectedFlexible;
    };
    // The source reports preferred 120 and minimum 30 at priority 0, and no flexible size, as a text
    // graphic would.
    const Row rows[] = {
        {"a set value at priority 1 wins", 200, 1, -1, true, 200, 30, 2, 2},
        {"no opinion leaves the source's value", -1, 1, -1, true, 120, 30, -1, 0},
        {"equal priority takes the larger value", 100, 0, -1, true, 120, 30, 0.5f, 0.5f},
        {"equal priority, larger here", 150, 0, -1, true, 150, 30, -1, 0},
        {"preferred is never below the minimum", 100, 1, 300, true, 300, 300, -1, 0},
        {"a disabled element has no say", 200, 1, -1, false, 120, 30, 3, 0},
    };
    for (const Row& row : rows)
    {
        GameObject* go = RectObject(row.what, nullptr);
        auto* source = AddTest<FixedSizeSource>(go, "FixedSizeSource");
        source->minWidth = 30.0f;
        source->preferredWidth = 120.0f;
        source->priority = 0;
        auto* element = Add<LayoutElement>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "LayoutElement");
        element->SetPreferredWidth(row.elementPreferred);
        element->SetLayoutPriority(row.elementPriority);
        element->SetMinWidth(row.elementMin);
        element->SetFlexibleWidth(row.elementFlexible);
        element->set_enabled(row.elementEnabled);
        LudexEngine::RectTransform* rect = ManagedRect(go);
        EXPECT_EQ(row.expectedPreferred, LayoutUtility::GetPreferredWidth(rect)) << row.what;
        EXPECT_EQ(row.expectedPreferred, LayoutUtility::GetPreferredSize(rect, 0)) << row.what;
        EXPECT_EQ(row.expectedMin, LayoutUtility::GetMinWidth(rect)) << row.what;
        EXPECT_EQ(row.expectedFlexible, LayoutUtility::GetFlexibleWidth(rect)) << row.what;
        EXPECT_EQ(row.expectedFlexible, LayoutUtility::GetFlexibleSize(rect, 0)) << row.what;
        EXPECT_EQ(0.0f, LayoutUtility::GetPreferredHeight(rect)) << row.what;
    }
    EXPECT_EQ(0.0f, LayoutUtility::GetLayoutProperty(nullptr, LayoutUtility::SelectorOf(0), 7.0f));
}

TEST_F(UiGraphicsTest, AMarkQueuesTheOutermostActiveGroupOnceAndItsPassesRunInOrder)
{
    GameObject* outer = RectObject("Outer", nullptr);
    GameObject* middle = RectObject("Middle", outer);
    GameObject* inner = RectObject("Inner", middle);
    GameObject* a = RectObject("A", inner);
    GameObject* b = RectObject("B", inner);
    GameObject* lone = RectObject("Lone", nullptr);
    GameObject* loneChild = RectObject("LoneChild", lone);
    AddTest<PassGroup>(outer, "PassGroup");
    auto* middleGroup = AddTest<PassGroup>(middle, "PassGroup");
    AddTest<PassGroup>(inner, "PassGroup");
    AddTest<PassFitter>(inner, "PassFitter");
    AddTest<PassGroup>(a, "PassGroup");

    CanvasUpdateRegistry* registry = CanvasUpdateRegistry::GetInstance();
    LayoutRebuilder::MarkForRebuild(ManagedRect(loneChild));  // no group above, no controller
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());
    LayoutRebuilder::MarkForRebuild(ManagedRect(a));
    LayoutRebuilder::MarkForRebuild(ManagedRect(b));
    ASSERT_EQ(1, registry->m_LayoutQueue->get_Count());
    EXPECT_EQ(ManagedRect(outer), registry->m_LayoutQueue->get_Item(0)->GetTransform());

    WillRender();
    // Sizes bottom-up, placement top-down; a fitter before the group on its object.
    const std::vector<std::string> expected = {"calc-x A", "calc-x Inner", "calc-x Middle", "calc-x Outer",
        "apply-x Outer", "apply-x Middle", "fit-x Inner", "apply-x Inner", "apply-x A", "calc-y A", "calc-y Inner",
        "calc-y Middle", "calc-y Outer", "apply-y Outer", "apply-y Middle", "apply-y Inner", "apply-y A"};
    EXPECT_EQ(expected, StageLog());
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());

    // A disabled group breaks the chain: the inner group becomes the root.
    middleGroup->set_enabled(false);
    LayoutRebuilder::MarkForRebuild(ManagedRect(a));
    ASSERT_EQ(1, registry->m_LayoutQueue->get_Count());
    EXPECT_EQ(ManagedRect(inner), registry->m_LayoutQueue->get_Item(0)->GetTransform());
    // Forcing a rebuild lays out only the rect's own subtree.
    StageLog().clear();
    LayoutRebuilder::ForceRebuildImmediate(ManagedRect(a));
    EXPECT_EQ((std::vector<std::string>{"calc-x A", "apply-x A", "calc-y A", "apply-y A"}), StageLog());
    WillRender();
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());
}

TEST_F(UiGraphicsTest, RectTransformUtilitiesFlipConvertAndSnapToPixels)
{
    GameObject* canvasObject = CanvasObject("Canvas");
    UI::Canvas& canvas = *canvasObject->QueryComponent<UI::Canvas>();
    canvas.SetRenderMode(UI::kRenderModeWorldSpace);
    GameObject* go = RectObject("Rect", nullptr);
    LudexEngine::RectTransform* rect = ManagedRect(go);
    rect->set_pivot(LudexEngine::Vector2{0.2f, 0.5f});
    rect->set_anchorMin(LudexEngine::Vector2{0.1f, 0.5f});
    rect->set_anchorMax(LudexEngine::Vector2{0.3f, 0.5f});
    rect->set_anchoredPosition(LudexEngine::Vector2{50.0f, 0.0f});
    GameObject* child = RectObject("Child", go);
    LudexEngine::RectTransform* childRect = ManagedRect(child);
    childRect->set_pivot(LudexEngine::Vector2{0.25f, 0.5f});
    childRect->set_anchoredPosition(LudexEngine::Vector2{10.0f, 0.0f});

    RectTransformUtility::FlipLayoutOnAxis(rect, 0, true, true);
    EXPECT_NEAR(0.8f, rect->get_pivot().x, 1e-6f);
    EXPECT_NEAR(50.0f, rect->get_anchoredPosition().x, 1e-4f);
    // Children flip fully whatever the keep-positioning argument.
    EXPECT_NEAR(0.75f, childRect->get_pivot().x, 1e-6f);
    EXPECT_NEAR(-10.0f, childRect->get_anchoredPosition().x, 1e-4f);
    RectTransformUtility::FlipLayoutOnAxis(rect, 0, false, false);
    EXPECT_NEAR(0.2f, rect->get_pivot().x, 1e-6f);
    EXPECT_NEAR(-50.0f, rect->get_anchoredPosition().x, 1e-4f);
    EXPECT_NEAR(0.7f, rect->get_anchorMin().x, 1e-6f);
    EXPECT_NEAR(0.9f, rect->get_anchorMax().x, 1e-6f);

    // Without a camera the screen point is the local point of an unrotated rect at the origin.
    LudexEngine::Vector2 local{};
    GameObject* plain = RectObject("Plain", nullptr);
    EXPECT_TRUE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(ManagedRect(plain), {12.0f, -7.0f}, nullptr, &local));
    EXPECT_NEAR(12.0f, local.x, 1e-4f);
    EXPECT_NEAR(-7.0f, local.y, 1e-4f);
    // Without a camera containment is read in x and y only, whatever the rect's depth.
    plain->QueryComponent<UI::RectTransform>()->SetLocalPosition(Vector3f(0.0f, 0.0f, -500.0f));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(ManagedRect(plain), {12.0f, -7.0f}, nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(ManagedRect(plain), {80.0f, -7.0f}, nullptr));

    // Snapping: none on a world-space canvas; with scale 2 the point lands on half units.
    auto* managedCanvas = reinterpret_cast<LudexEngine::UIModule::Canvas*>(Scripting::GetManagedWrapper(&canvas));
    auto* canvasRect = ManagedRect(canvasObject);
    const LudexEngine::Vector2 point{10.3f, 5.2f};
    LudexEngine::Vector2 same = RectTransformUtility::PixelAdjustPoint(point, canvasRect, managedCanvas);
    EXPECT_EQ(10.3f, same.x);
    canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    canvas.SetPixelPerfect(true);
    canvas.SetScaleFactor(2.0f);
    UI::RectTransform& nativeCanvasRect = *canvasObject->QueryComponent<UI::RectTransform>();
    nativeCanvasRect.SetPivot(Vector2f(0.0f, 0.0f));
    ASSERT_EQ(0.0f, nativeCanvasRect.GetRect().x);
    const LudexEngine::Vector2 snapped = RectTransformUtility::PixelAdjustPoint(point, canvasRect, managedCanvas);
    EXPECT_NEAR(10.5f, snapped.x, 1e-4f);
    EXPECT_NEAR(5.0f, snapped.y, 1e-4f);
    canvas.SetScaleFactor(1.0f);
    // An element at the reference's place whose rect is (0.2, 0.2, 10.1, 10.1) snaps to (0, 0, 10, 10).
    GameObject* inside = RectObject("Inside", canvasObject, Vector2f(10.1f, 10.1f));
    UI::RectTransform& insideRect = *inside->QueryComponent<UI::RectTransform>();
    insideRect.SetAnchorMin(Vector2f(0.0f, 0.0f));
    insideRect.SetAnchorMax(Vector2f(0.0f, 0.0f));
    insideRect.SetPivot(Vector2f(-0.2f / 10.1f, -0.2f / 10.1f));
    insideRect.SetAnchoredPosition(Vector2f(0.0f, 0.0f));
    ASSERT_NEAR(0.2f, insideRect.GetRect().x, 1e-5f);
    const LudexEngine::Rect adjusted = RectTransformUtility::PixelAdjustRect(ManagedRect(inside), managedCanvas);
    EXPECT_NEAR(0.0f, adjusted.x, 1e-4f);
    EXPECT_NEAR(0.0f, adjusted.y, 1e-4f);
    EXPECT_NEAR(10.0f, adjusted.width, 1e-4f);
    EXPECT_NEAR(10.0f, adjusted.height, 1e-4f);
}

TEST_F(UiGraphicsTest, TheWillRenderEventRunsEachAddedHandlerAndTheMaterialFormKeepsTheCount)
{
    using LudexEngine::UIModule::Canvas;
    auto* handler = ostrel::NewDelegate<Canvas::WillRenderCanvases, &CountWillRender>();
    const size_t before = StageLog().size();
    Canvas::add_willRenderCanvases(handler);
    Canvas::add_willRenderCanvases(handler);
    Canvas::SendWillRenderCanvases();
    EXPECT_EQ(before + 2, StageLog().size());
    Canvas::remove_willRenderCanvases(handler);
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(before + 3, StageLog().size());
    // The canvases' batch update calls the event only while it has a handler, one added after
    // updates without any included.
    UI::CanvasManager& canvases = *UI::CanvasManager::Get();
    canvases.UpdateBatches();
    EXPECT_EQ(before + 4, StageLog().size());
    Canvas::remove_willRenderCanvases(handler);
    canvases.UpdateBatches();
    canvases.UpdateBatches();
    EXPECT_EQ(before + 4, StageLog().size());
    Canvas::add_willRenderCanvases(handler);
    canvases.UpdateBatches();
    EXPECT_EQ(before + 5, StageLog().size());
    Canvas::remove_willRenderCanvases(handler);

    GameObject* go = RectObject("Renderer", nullptr);
    AddComponent(*go, TypeOf<UI::CanvasRenderer>());
    auto* renderer = reinterpret_cast<LudexEngine::UIModule::CanvasRenderer*>(
        Scripting::GetManagedWrapper(go->QueryComponent<UI::CanvasRenderer>()));
    renderer->SetMaterial(static_cast<LudexEngine::Material*>(nullptr), static_cast<LudexEngine::Texture*>(nullptr));
    EXPECT_EQ(1, renderer->get_materialCount());
    renderer->set_materialCount(3);
    renderer->SetMaterial(static_cast<LudexEngine::Material*>(nullptr), static_cast<LudexEngine::Texture*>(nullptr));
    EXPECT_EQ(3, renderer->get_materialCount());
    renderer->SetColor(Color{0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(0.5f, renderer->GetColor().g);
}

TEST_F(UiGraphicsTest, UtilitiesDestroyFollowDragsOnTheirDisplayAndBindOnly2DQueries)
{
    // Null and destroyed objects are passed over (the fixture has no end-of-frame destruction).
    GameObject* go = RectObject("Doomed", nullptr);
    LudexEngine::GameObject* managed = Managed(go);
    DestroyObjectHighLevel(go);
    LudexEngine::UI::Misc::Destroy(nullptr);
    LudexEngine::UI::Misc::Destroy(managed);
    LudexEngine::UI::Misc::DestroyImmediate(managed);

    // While playing a game object leaves its parent at once and goes at the end of the frame; a
    // component goes alone, its object staying where it is.
    GameObject* parent = RectObject("Parent", nullptr);
    GameObject* child = RectObject("Child", parent);
    GameObject* holder = RectObject("Holder", parent);
    auto* component = reinterpret_cast<LudexEngine::Object*>(
        Scripting::GetManagedWrapper(AddComponent(*holder, TypeOf<UI::CanvasRenderer>())));
    ASSERT_TRUE(IsWorldPlaying());
    LudexEngine::UI::Misc::Destroy(Managed(child));
    EXPECT_EQ(nullptr, child->QueryComponent<Transform>()->GetParent());
    LudexEngine::UI::Misc::Destroy(component);
    EXPECT_EQ(parent->QueryComponent<Transform>(), holder->QueryComponent<Transform>()->GetParent());

    // Without display mapping every pointer is on display 0.
    auto* data = ostrel::New<LudexEngine::EventSystems::PointerEventData>(static_cast<EventSystem*>(nullptr));
    data->position = LudexEngine::Vector2{40.7f, 12.2f};
    LudexEngine::Vector2 position{-1.0f, -1.0f};
    EXPECT_TRUE(LudexEngine::UI::MultipleDisplayUtilities::GetRelativeMousePositionForDrag(data, &position));
    EXPECT_EQ(40.7f, position.x);
    data->pointerPressRaycast.displayIndex = 1;
    position = LudexEngine::Vector2{-1.0f, -1.0f};
    EXPECT_FALSE(LudexEngine::UI::MultipleDisplayUtilities::GetRelativeMousePositionForDrag(data, &position));
    EXPECT_EQ(-1.0f, position.x);

    auto* cache = LudexEngine::UI::ReflectionMethodsCache::GetInstance();
    EXPECT_EQ(cache, LudexEngine::UI::ReflectionMethodsCache::GetInstance());
    // Without the 3D physics assembly loaded its three handles stay unbound.
    EXPECT_EQ(nullptr, cache->raycast3D.Get());
    EXPECT_EQ(nullptr, cache->raycast3DAll.Get());
    EXPECT_EQ(nullptr, cache->getRaycastNonAlloc.Get());
    EXPECT_NE(nullptr, cache->raycast2D.Get());
    EXPECT_NE(nullptr, cache->getRayIntersectionAll.Get());
    EXPECT_NE(nullptr, cache->getRayIntersectionAllNonAlloc.Get());
}

namespace
{
    class UiWithoutPhysics2DTest : public UiGraphicsTest
    {
    protected:
        bool ListsPhysics2D() const override { return false; }
    };
}

TEST_F(UiWithoutPhysics2DTest, TheRayQueryCacheLeavesThe2DQueriesUnbound)
{
    auto* cache = LudexEngine::UI::ReflectionMethodsCache::GetInstance();
    EXPECT_EQ(nullptr, cache->raycast2D.Get());
    EXPECT_EQ(nullptr, cache->getRayIntersectionAll.Get());
    EXPECT_EQ(nullptr, cache->getRayIntersectionAllNonAlloc.Get());
}

TEST_F(UiGraphicsTest, CrossFadesMoveTheRendererColourNotTheGraphicColour)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* image = RectObject("Image", canvas);
    CountingGraphic* graphic = GraphicOn(image);
    UI::CanvasRenderer& renderer = RendererOf(image);
    renderer.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    // A zero duration lands on the target at the first step; alpha alone keeps the colour.
    graphic->CrossFadeAlpha(0.25f, 0.0f, true);
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.25f), renderer.GetColor());
    graphic->CrossFadeColorRGB(Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, true, false, true);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.25f), renderer.GetColor());
    // Neither channel set: nothing moves.
    graphic->CrossFadeColorRGB(Color{1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, true, false, false);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.25f), renderer.GetColor());
    // On an inactive object the target applies at once, whatever the duration.
    image->Deactivate(0);
    graphic->CrossFadeColor(Color{0.0f, 1.0f, 0.0f, 1.0f}, 5.0f, true, true);
    EXPECT_EQ(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), renderer.GetColor());
    EXPECT_EQ(1.0f, graphic->GetColor().r);
}

TEST_F(UiGraphicsTest, CanvasCallsReadTheRootOrTheSortingCanvas)
{
    using LudexEngine::UIModule::Canvas;
    GameObject* rootObject = CanvasObject("Root");
    GameObject* nestedObject = RectObject("Nested", rootObject);
    AddComponent(*nestedObject, TypeOf<UI::Canvas>());
    auto wrap = [](GameObject* go) {
        return reinterpret_cast<Canvas*>(Scripting::GetManagedWrapper(go->QueryComponent<UI::Canvas>()));
    };
    Canvas* root = wrap(rootObject);
    Canvas* nested = wrap(nestedObject);
    EXPECT_TRUE(root->get_isRootCanvas());
    EXPECT_FALSE(nested->get_isRootCanvas());
    EXPECT_EQ(root, nested->get_rootCanvas());

    // 16-bit sorting orders; a nested canvas reads its root's until it overrides sorting.
    root->set_sortingOrder(40000);
    EXPECT_EQ(-25536, root->get_sortingOrder());
    root->set_sortingOrder(32767);
    EXPECT_EQ(32767, nested->get_sortingOrder());
    // The render order is the canvas's own place in the manager's list: the list's length while it draws
    // inside its parent, its own index once it sorts by itself.
    const UI::CanvasManager& manager = *UI::CanvasManager::Get();
    const UI::Canvas& rootNative = *rootObject->QueryComponent<UI::Canvas>();
    const UI::Canvas& nestedNative = *nestedObject->QueryComponent<UI::Canvas>();
    EXPECT_EQ(manager.GetRenderOrder(rootNative), root->get_renderOrder());
    EXPECT_EQ(int32_t(manager.GetCanvases().size()), nested->get_renderOrder());
    nested->set_overrideSorting(true);
    EXPECT_EQ(manager.GetRenderOrder(nestedNative), nested->get_renderOrder());
    EXPECT_NE(root->get_renderOrder(), nested->get_renderOrder());
    nested->set_sortingOrder(5);
    EXPECT_EQ(5, nested->get_sortingOrder());
    EXPECT_EQ(32767, root->get_sortingOrder());

    // The scale factor is the root's, whichever canvas sets it.
    nested->set_scaleFactor(2.5f);
    EXPECT_EQ(2.5f, root->get_scaleFactor());
    nested->set_scaleFactor(0.0f);
    EXPECT_EQ(0.0001f, root->get_scaleFactor());

    GameObject* groupObject = RectObject("Group", rootObject);
    AddComponent(*groupObject, TypeOf<UI::CanvasGroup>());
    auto* group = reinterpret_cast<LudexEngine::UIModule::CanvasGroup*>(
        Scripting::GetManagedWrapper(groupObject->QueryComponent<UI::CanvasGroup>()));
    group->set_alpha(1.5f);
    EXPECT_EQ(1.0f, group->get_alpha());
    EXPECT_TRUE(group->AcceptsRaycastAt(LudexEngine::Vector2{1e6f, -1e6f}, nullptr));

    // A renderer outside any canvas has no depth; a null material is passed on.
    GameObject* loose = RectObject("Loose", nullptr);
    AddComponent(*loose, TypeOf<UI::CanvasRenderer>());
    auto* renderer = reinterpret_cast<LudexEngine::UIModule::CanvasRenderer*>(
        Scripting::GetManagedWrapper(loose->QueryComponent<UI::CanvasRenderer>()));
    EXPECT_EQ(-1, renderer->get_absoluteDepth());
    renderer->set_materialCount(1);
    renderer->SetMaterial(static_cast<LudexEngine::Material*>(nullptr), 0);
    EXPECT_EQ(nullptr, renderer->GetMaterial(0));
}
