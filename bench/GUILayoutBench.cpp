// One frame (a Layout and a Repaint event) of a GUI pass of 200 buttons: laid out by GUILayout
// (entries collected, the tree measured and placed, then replayed and drawn) against the same 200
// buttons at explicit rectangles, which draw the same and skip the layout, on the OpenGL ES device.
// Both sides in one benchmark, in alternating slices of 10 frames timed with the thread's CPU clock
// (the main thread's work: the device's own drawing threads are left out of both). Reported per
// control.
#include <benchmark/benchmark.h>

#include "bench/BenchFont.h"
#include "bench/BenchGLES.h"
#include "bench/BenchMain.h"
#include "bench/BenchPairedSlices.h"
#include "bench/BenchScripting.h"

#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"
#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIStyleDrawing.h"

#include <string>

namespace
{
    namespace IM = LudexEngine::IMGUIModule;
    constexpr int kControls = 200;
    constexpr int32_t kOwner = 1;
    constexpr int kFramesPerSlice = 10;
    constexpr int kPairs = 4;

    struct GUIBench
    {
        GfxDeviceGLES* device = nullptr;
        GUIState* state = nullptr;
        ObjectGUIState idList;
        ostrel::Ref<IM::GUISkin> skin;
        ostrel::Ref<System::Collections::Generic::List<System::String*>> labels;
    };

    GUIBench* Bench()
    {
        static GUIBench bench;
        static bool tried = false;
        if (!tried)
        {
            tried = true;
            if (StartScriptingForBenchmarks(
                    {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.IMGUIModule.dll"}, true) == nullptr)
                return nullptr;
            bench.device = CreateBenchDeviceGLES();
            IM::Event::Internal_MakeMasterEventCurrent(0);
            bench.state = GUIState::GetForDisplay(0);
            if (bench.device == nullptr || bench.state == nullptr)
                return nullptr;
            // The skin the pass's controls draw with (the built-in resources are not loaded here).
            SetGUIUserDefaultFont(BenchFont()->GetInstanceID());
            bench.skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
            bench.skin->button = ostrel::New<IM::GUIStyle>();
            bench.labels = ostrel::New<System::Collections::Generic::List<System::String*>>();
            for (int i = 0; i < kControls; ++i)
                bench.labels->Add(ostrel::NewString(("Button " + std::to_string(i)).c_str()));
        }
        return bench.device != nullptr && bench.state != nullptr ? &bench : nullptr;
    }

    // One GUI pass of the owner in the given event, as the GUI manager runs it.
    template<typename Body>
    void Pass(GUIBench& bench, int64_t type, Body body)
    {
        InputEvent& event = *bench.state->m_CurrentEvent;
        event.type = type;
        event.mousePosition = Vector2f(-1.0f, -1.0f);
        GUIClip::Reset(bench.state->GetClipState(), event);
        bench.state->BeginOnGUI(bench.idList);
        IM::GUIUtility::s_OriginalID = kOwner;
        IM::GUI::s_Skin = bench.skin;
        IM::GUILayoutUtility::Begin(kOwner);
        body();
        IM::GUIUtility::EndGUI(1);
        bench.state->EndOnGUI();
        GUIClip::EndOnGUI(bench.state->GetClipState(), event);
    }

    // Both sides in alternating slices of kFramesPerSlice frames each.
    void GUIFrame_GUILayoutButtons(benchmark::State& state)
    {
        GUIBench* bench = Bench();
        if (bench == nullptr)
        {
            state.SkipWithError("no OpenGL ES device or GUI state");
            return;
        }
        IM::GUIStyle* style = bench->skin->button;
        auto layoutBody = [bench] {
            for (int i = 0; i < kControls; ++i)
                benchmark::DoNotOptimize(IM::GUILayout::Button(bench->labels->get_Item(i), nullptr));
        };
        auto fixedBody = [bench, style] {
            for (int i = 0; i < kControls; ++i)
            {
                const LudexEngine::Rect rect{0.0f, float(i) * 22.0f, 80.0f, 20.0f};
                benchmark::DoNotOptimize(
                    IM::GUI::Button(rect, IM::GUIContent::Temp(bench->labels->get_Item(i)), style));
            }
        };
        auto frames = [bench](auto& body) {
            for (int i = 0; i < kFramesPerSlice; ++i)
            {
                Pass(*bench, InputEvent::kLayout, body);
                Pass(*bench, InputEvent::kRepaint, body);
            }
        };
        RunPairedBenchmark(
            state, kPairs,
            {"layout_us", "fixed_us", kFramesPerSlice * kControls, 1e6,
                "GUILayout / fixed rectangles, per control, cpu"},
            [&] { frames(layoutBody); }, [&] { frames(fixedBody); });
    }
}

BENCHMARK(GUIFrame_GUILayoutButtons)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}
