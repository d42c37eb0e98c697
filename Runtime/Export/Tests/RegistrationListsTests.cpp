// The registration lists against their full totals: what the build has, and what later work adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    int32_t CallsOf(const dynamic_array<RegistrationListReport::Count>& counts, const char* name, bool present)
    {
        for (const RegistrationListReport::Count& count : counts)
            if (std::strcmp(count.name, name) == 0)
                return present ? count.present : count.expected;
        return -1;
    }
}

TEST(RegistrationListsTest, TheTableHoldsTheFullListsAndCountsWhatIsBuilt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    RegistrationListReport report;
    GetRegistrationListReport(report);

    // The full lists.
    EXPECT_EQ(12, report.pseudoTypesExpected);
    EXPECT_EQ(103, report.classesExpected);
    EXPECT_EQ(26, report.modulesExpected);
    EXPECT_EQ(1134, report.callsExpected);
    EXPECT_EQ(148, report.callClassesExpected);
    struct ModuleCalls
    {
        const char* module;
        int32_t calls;
    } modules[] = {{"Core", 516}, {"IMGUI", 87}, {"AndroidJNI", 85}, {"Oknet", 81}, {"UI", 55}, {"Physics2D", 41},
        {"Animation", 50}, {"Audio", 29}, {"TextRendering", 29}, {"Physics", 28}, {"LudexWebRequest", 30},
        {"InputLegacy", 24}, {"GameCenter", 21}, {"LudexAnalytics", 14}, {"AI", 10}, {"TextCore", 10},
        {"ParticleSystem", 9}, {"XR", 9}, {"JSONSerialize", 2}, {"ImageConversion", 2}, {"VR", 1}, {"Input", 1}};
    EXPECT_EQ(sizeof(modules) / sizeof(modules[0]), report.callsByModule.size());
    for (const ModuleCalls& m : modules)
        EXPECT_EQ(m.calls, CallsOf(report.callsByModule, m.module, false)) << m.module;

    // What exists today: the Transform, Component, Behaviour, GameObject and Object calls, the math
    // and random calls, the coroutine calls, the logging calls of Debug and DebugLogHandler, Time's,
    // Application's, SystemInfo's, TouchScreenKeyboard's, PlayerPrefs',
    // MonoBehaviour's and TextAsset's, the gradient, culling-group and scene calls, the Resources calls, the active scene and scene-by-index
    // calls, the asynchronous operation's finalizer call, the material and shader calls, GL's immediate drawing, the colour space, the instance-count limit, the two blits and the immediate texture drawing, the rectangle offsets, the unhandled-exception and console-writer
    // calls, the legacy Input calls, the camera ray casts of mouse events, the input system's discovery switch, the audio mixer's exposed parameters, the audio clip, source and sample-provider calls, the animator's parameter, state, play, rebind, update, IK goal, look-at and target-matching calls, its stream and scene handles' calls, the legacy animation's and its states' calls, the 2D and 3D physics modules' and the particle system's playback and emission calls and its renderer's meshes, the renderer's enabled, shadow, sorting and material calls, the sprite renderer's and the sprite's, the sprite atlas and its manager's, the camera, light, screen and display calls, the texture and render texture calls, the mesh calls that build a mesh from scripts and read it back, and the canvas, canvas renderer, canvas group, rectangle-utility and UI profiler calls the UI graphics use, the text generator's and the font's calls that the UI text uses, and every call of the social platform and its leaderboards, every call of the immediate-mode GUI, image loading and PNG encoding, JsonUtility's two calls, the XR subsystem manager's and its descriptors' and instances' calls, XRSettings' enabled getter, the navigation agent's and path's calls, every web request call, and the text mesh's, the font's and the glyph font engine's calls, the Java Native Interface's inert natives, the analytics scripting API's calls, the transport's and its configuration records' calls, and the small classes' calls (native memory, the
    // player connection, batched jobs, layers, sorting layers, notifications), the render pipeline's, the playable handle's animated properties,
    // the curve calls, the inert gizmo, profiler and cursor calls, the GUI layer's, GUI texture's and GUI text's, the line
    // and trail renderers', and the command buffer's (with its draw, stereo and plug-in event calls) with the
    // camera's and light's command-buffer calls.
    // Every listed call is built.
    EXPECT_EQ(1134, report.callsPresent);
    EXPECT_EQ(516, CallsOf(report.callsByModule, "Core", true));
    EXPECT_EQ(29, CallsOf(report.callsByModule, "TextRendering", true));
    EXPECT_EQ(41, CallsOf(report.callsByModule, "Physics2D", true));
    EXPECT_EQ(28, CallsOf(report.callsByModule, "Physics", true));
    EXPECT_EQ(50, CallsOf(report.callsByModule, "Animation", true));
    EXPECT_EQ(24, CallsOf(report.callsByModule, "InputLegacy", true));
    EXPECT_EQ(29, CallsOf(report.callsByModule, "Audio", true));
    EXPECT_EQ(9, CallsOf(report.callsByModule, "ParticleSystem", true));
    EXPECT_EQ(21, CallsOf(report.callsByModule, "GameCenter", true));
    EXPECT_EQ(9, CallsOf(report.callsByModule, "XR", true));
    EXPECT_EQ(1, CallsOf(report.callsByModule, "VR", true));
    EXPECT_EQ(87, CallsOf(report.callsByModule, "IMGUI", true));
    EXPECT_EQ(2, CallsOf(report.callsByModule, "ImageConversion", true));
    EXPECT_EQ(2, CallsOf(report.callsByModule, "JSONSerialize", true));
    EXPECT_EQ(10, CallsOf(report.callsByModule, "AI", true));
    EXPECT_EQ(30, CallsOf(report.callsByModule, "LudexWebRequest", true));
    EXPECT_EQ(85, CallsOf(report.callsByModule, "AndroidJNI", true));
    EXPECT_EQ(14, CallsOf(report.callsByModule, "LudexAnalytics", true));
    EXPECT_EQ(81, CallsOf(report.callsByModule, "Oknet", true));
    for (const char* name :
        {"LudexEngine.Transform", "LudexEngine.Component", "LudexEngine.Behaviour", "LudexEngine.GameObject",
            "LudexEngine.Object", "LudexEngine.Quaternion", "LudexEngine.Vector3", "LudexEngine.Matrix4x4",
            "LudexEngine.Mathf", "LudexEngine.Random", "LudexEngine.Debug", "LudexEngine.DebugLogHandler",
            "LudexEngine.Time", "LudexEngine.Input", "LudexEngine.PlayerPrefs", "LudexEngine.LudexLogWriter",
            "LudexEngine.MonoBehaviour", "LudexEngine.Gradient", "LudexEngine.CullingGroup",
            "LudexEngine.SceneManagement.Scene", "LudexEngine.TextAsset", "LudexEngine.Texture",
            "LudexEngine.Texture2D", "LudexEngine.RenderTexture", "LudexEngine.SystemInfo", "LudexEngine.Camera",
            "LudexEngine.Screen", "LudexEngine.GL", "LudexEngine.Graphics", "LudexEngine.RectOffset",
            "LudexEngine.QualitySettings", "LudexEngine.JsonUtility", "LudexEngine.Event", "LudexEngine.GUIStyle",
            "LudexEngine.GUI", "LudexEngine.GUIUtility", "LudexEngine.AnimationCurve", "LudexEngine.Gizmos",
            "LudexEngine.Profiling.Profiler", "LudexEngine.Cursor", "LudexEngine.Light", "LudexEngine.LineRenderer",
            "LudexEngine.TrailRenderer", "LudexEngine.Rendering.CommandBuffer", "LudexEngine.GUITexture"})
        EXPECT_EQ(CallsOf(report.callsByClass, name, false), CallsOf(report.callsByClass, name, true)) << name;

    // Classes and pseudo types registered by the engine so far; the rest are named in the report.
    EXPECT_EQ(12, report.pseudoTypesPresent);
    EXPECT_EQ(size_t(report.classesExpected - report.classesPresent), report.missingClasses.size());
    for (const char* name : report.missingClasses)
        for (const char* built : {"GameObject", "Transform", "RectTransform", "Behaviour", "TagManager", "MonoManager",
                 "GUIElement", "GUILayer", "GUITexture", "GUIText"})
            EXPECT_STRNE(built, name);
    EXPECT_EQ(size_t(report.modulesExpected - report.modulesPresent), report.missingModules.size());
    EXPECT_TRUE(report.missingModules.empty()) << report.missingModules[0];

    const core::string text = FormatRegistrationListReport(report);
    EXPECT_NE(std::string::npos, std::string(text.c_str()).find("internal calls: 1134 of 1134\n")) << text.c_str();
    EXPECT_EQ(std::string::npos, std::string(text.c_str()).find(" calls\n"))
        << "no module lacks a call: " << text.c_str();
    EXPECT_NE(std::string::npos, std::string(text.c_str()).find("classes: ")) << text.c_str();
}

TEST(RegistrationListsTest, EveryBuiltCallFindsItsRegistrationByName)
{
    // The table reaches the modules' registrations through the list they put themselves on, so a
    // row whose registration is not linked would only show at start-up.
    size_t listed = 0;
    for (const BindingRegistration* entry = GetBindingRegistrations(); entry != nullptr; entry = entry->next)
    {
        EXPECT_TRUE(IsInternalCallRegistrationLinked(entry->name)) << entry->name;
        ++listed;
    }
    RegistrationListReport report;
    GetRegistrationListReport(report);
    EXPECT_EQ(static_cast<size_t>(report.callsPresent), listed);
    EXPECT_FALSE(IsInternalCallRegistrationLinked("LudexEngine_Nothing_Missing"));
}

TEST(RegistrationListsTest, ModulesRegisterInTheTablesOrderAndOthersAfterByName)
{
    const char* const kTableOrder[] = {"SharedInternals", "InputLegacy", "AI", "Animation", "Audio", "ParticleSystem",
        "Physics", "Physics2D", "TextRendering", "UI", "LudexConnect", "LudexAnalytics", "AndroidJNI",
        "LudexWebRequestWWW", "IMGUI", "ImageConversion", "JSONSerialize", "XR", "LudexWebRequest", "Oknet",
        "GameCenter", "TextCore", "Input", "VR", "TLS", "PerformanceReporting"};
    std::vector<std::string> listed, unlisted;
    for (const StaticModuleRegistration* module : GetStaticModulesInOrder())
    {
        const bool inTable = std::any_of(std::begin(kTableOrder), std::end(kTableOrder), [&](const char* name) {
            return std::strcmp(name, module->moduleName) == 0;
        });
        if (inTable)
        {
            EXPECT_TRUE(unlisted.empty()) << module->moduleName << " registers after " << unlisted.front();
        }
        (inTable ? listed : unlisted).push_back(module->moduleName);
    }
    EXPECT_EQ(std::vector<std::string>(std::begin(kTableOrder), std::end(kTableOrder)), listed);
    EXPECT_TRUE(std::is_sorted(unlisted.begin(), unlisted.end()));
}
