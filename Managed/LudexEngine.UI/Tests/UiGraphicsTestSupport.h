// The UI drawing tests' fixture: graphics that count their rebuilds, recorders of the registry's stages and
// clipping, layout sources and passes, and the UI event test scene with a quad reader.
#pragma once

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

    // Supports the UI drawing tests with one shared string log and small managed types that write
    // to it, so a test can compare the exact order of rebuild, clipping and layout callbacks with
    // a list of expected strings. The fixture empties the log in SetUp, builds objects with the
    // components a canvas update needs, and runs that update through WillRender. Recorders append
    // entries from inside the update, while the counting graphic keeps a number instead.
    // VerticesOf then decodes the mesh that a graphic uploaded, which ties the count to real
    // geometry.
    inline std::vector<std::string>& StageLog()
    {
        // A static local of an inline function is one object across the program, so entries
        // written from different source files land in the same log.
        static std::vector<std::string> log;
        return log;
    }

    // Writes into the same log as the recorders, so its position among their entries shows when it
    // ran.
    inline void CountWillRender()
    {
        StageLog().push_back("will render");
    }

    // A graphic that counts how often it builds its geometry.
    struct CountingGraphic : LudexEngine::UI::Graphic
    {
        // Not set by the constructor: the tests expect zero on a new component and then compare
        // running totals, not counts per update.
        int32_t populated;

        void _ctor() { Graphic::_ctor(); }
        void OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh)
        {
            // Counted before the base builds the default quad, so a build that throws would still
            // be counted.
            ++populated;
            Graphic::OnPopulateMeshImpl(vh);
        }
    };

    // A rebuild element that logs "<id>:<stage>" and its done callbacks.
    struct StageRecorder : System::Object
    {
        // Handed to the registry by GetTransform; its depth in the hierarchy decides this
        // element's place among the queued layout rebuilds.
        ostrel::Ref<LudexEngine::Transform> transform;
        // Another recorder to queue from inside the Layout stage; null queues nothing.
        ostrel::Ref<StageRecorder> queueOnLayout;
        int32_t id;
        // A test can set this after queueing, to imitate an element that dies while it waits for
        // the update.
        bool destroyed;
        bool requeueForGraphics;
        bool fail;

        void _ctor() {}
        void Rebuild(CanvasUpdateStage stage)
        {
            // Logged before the steps that can throw, so a failing rebuild still leaves its entry,
            // for example "5:3" for id 5 at stage 3.
            StageLog().push_back(std::to_string(id) + ":" + std::to_string(int32_t(stage)));
            if (stage == CanvasUpdateStage::Layout && queueOnLayout.Get() != nullptr)
                CanvasUpdateRegistry::RegisterForLayoutRebuild(ostrel::As<ICanvasElement>(queueOnLayout.Get()));
            // Tries to queue itself again while graphics are being rebuilt and logs the registry's
            // answer as a word, directly after the stage entry.
            if (stage == CanvasUpdateStage::BeforeRender && requeueForGraphics)
                StageLog().push_back(
                    CanvasUpdateRegistry::TryRegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this))
                        ? "requeued"
                        : "refused");
            // Comes last, so the entries above are already written; it throws at each stage the
            // element is given, not just the first.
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
        // These three fields are the whole configuration: the two Calculate methods are empty, so
        // a layout pass never changes what a test has set.
        float minWidth;
        float preferredWidth;
        int32_t priority;

        void CalculateHorizontalInput() {}
        void CalculateVerticalInput() {}
        float GetMinWidth() { return minWidth; }
        float GetPreferredWidth() { return preferredWidth; }
        // The remaining sizes are a constant -1, which differs from a real size of zero.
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
        // The calc and apply entries carry the axis as a suffix, so the log shows how the two
        // passes and the two axes interleave.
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
        // Empty, so a fitter adds one entry for the horizontal pass and none for the vertical.
        void ApplyVerticalLayout() {}
    };

    // Produces entries such as "calc-x Row". The object's name is read when the pass runs, so
    // groups need distinct names to be told apart.
    inline void PassGroup::Note(const char* pass)
    {
        StageLog().push_back(std::string(pass) + " " + LudexEngine::EventSystems::UiText::NameOf(get_gameObject()));
    }

    inline void PassFitter::ApplyHorizontalLayout()
    {
        StageLog().push_back("fit-x " + LudexEngine::EventSystems::UiText::NameOf(get_gameObject()));
    }

    class UiGraphicsTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skip raised in the base SetUp leaves only that function, so it has to be tested
            // again here before going on.
            if (IsSkipped())
                return;
            // The log outlives a test, so entries from the previous one would otherwise show up in
            // this one.
            StageLog().clear();
        }

        // An active object with a rect transform of the size (and, when given, under the parent).
        GameObject* RectObject(const char* name, GameObject* parent, Vector2f size = Vector2f(100.0f, 50.0f))
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            // Kept as an ID because, unlike a pointer, it does not dangle when a test destroys the
            // object itself.
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            // The size delta acts as the plain size here: 100 x 50 under a 400 x 300 canvas gives
            // corners at 50 and 25 from the pivot. Negative sizes pass through unchanged.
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
            // The renderer goes on before the graphic, so it is already there when the graphic is
            // added.
            AddComponent(*go, TypeOf<UI::CanvasRenderer>());
            return AddTest<CountingGraphic>(go, "CountingGraphic");
        }
        // Requires a canvas renderer on the object, since the query result is dereferenced
        // unchecked.
        static UI::CanvasRenderer& RendererOf(GameObject* go) { return *go->QueryComponent<UI::CanvasRenderer>(); }
        // The frame's canvas update, as the engine sends it before drawing canvases.
        static void WillRender() { LudexEngine::UIModule::Canvas::SendWillRenderCanvases(); }
        // Matches any part of a captured message and does not consume it, so a message keeps
        // matching for as long as it stays captured.
        bool Logged(const std::string& part) const
        {
            for (const std::string& message : m_Log.Messages())
                if (message.find(part) != std::string::npos)
                    return true;
            return false;
        }

        // Sets just the id and the transform; the flags and queueOnLayout are left for the test to
        // fill in before the update.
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
        // The three floats must stay adjacent and in this order, because VerticesOf copies 12
        // bytes starting at x.
        float x, y, z;
        uint8_t rgba[4];
    };

    // Expects a mesh with three-float positions and four-byte colours; the result is a copy, so it
    // stays valid after the mesh is rebuilt.
    inline std::vector<QuadVertex> VerticesOf(const SharedMeshData& mesh)
    {
        std::vector<QuadVertex> out;
        const StridedPointer positions = mesh.vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer colors = mesh.vertexData.GetChannelData(kVertexColor, 0);
        for (uint32_t v = 0; v < mesh.vertexData.GetVertexCount(); ++v)
        {
            QuadVertex q{};
            // The stride steps from one vertex to the next, whatever other channels lie between
            // them.
            std::memcpy(&q.x, positions.data + v * positions.stride, 12);
            std::memcpy(q.rgba, colors.data + v * colors.stride, 4);
            out.push_back(q);
        }
        return out;
    }
}
