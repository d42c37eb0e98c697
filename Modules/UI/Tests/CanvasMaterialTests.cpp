// The canvas's default materials: the render pipeline's UI materials while a pipeline gives them, else
// the materials the canvas made once.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    // What the getter hook below answers with. The hook is a plain function, so the test hands it
    // the materials through these; null means the pipeline gives none.
    Material* s_PipelineUIMaterial = nullptr;
    Material* s_PipelineETC1Material = nullptr;

    ScriptingObjectPtr CanvasPipelineGetter(ScriptingObjectPtr, const char* getter)
    {
        // Chosen by the getter's name; a name other than these two gets null. The hook answers for
        // managed code, so the material goes back as its managed wrapper.
        Material* material = std::strcmp(getter, "get_defaultUIMaterial") == 0 ? s_PipelineUIMaterial
            : std::strcmp(getter, "get_defaultUIETC1SupportedMaterial") == 0
            ? s_PipelineETC1Material
            : nullptr;
        return material != nullptr ? Scripting::GetManagedWrapper(material) : nullptr;
    }
}

TEST(CanvasMaterialTest, ThePipelinesUIMaterialsWinWhileThePipelineGivesThem)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.UIModule.dll");
    // Stays null when settings already exist. If it is set, this test made them and must take them
    // out again at the end.
    GraphicsSettings* ownSettings = nullptr;
    if (GetGraphicsSettingsPtr() == nullptr)
    {
        ownSettings = ObjectModelTests::NewTestObject<GraphicsSettings>();
        SetManagerInContext(kGraphicsSettings, ownSettings);
    }
    GraphicsSettings& settings = GetGraphicsSettings();
    const int32_t savedPipeline = settings.GetCustomRenderPipeline();
    // The pipeline is set by instance ID and its getters are answered by the hook, so any object
    // with a managed wrapper can serve as the asset.
    Material* asset = ObjectModelTests::NewTestObject<Material>();
    asset->SetCachedScriptingObject(Scripting::GetManagedWrapper(asset));
    s_PipelineUIMaterial = ObjectModelTests::NewTestObject<Material>();
    s_PipelineETC1Material = ObjectModelTests::NewTestObject<Material>();
    const RenderPipelineGetterHook savedHook = SetRenderPipelineGetterHook(&CanvasPipelineGetter);

    // Without a pipeline the canvas makes its own, once.
    settings.SetCustomRenderPipeline(0);
    // Kept to be compared by address later: after the pipeline is left, the same two objects must
    // come back, not new ones with equal names.
    Material* made = UI::Canvas::GetDefaultCanvasMaterial();
    Material* madeETC1 = UI::Canvas::GetETC1SupportedCanvasMaterial();
    ASSERT_NE(nullptr, made);
    ASSERT_NE(nullptr, madeETC1);
    EXPECT_STREQ("Default UI Material", made->GetName());
    EXPECT_STREQ("ETC1 Supported UI Material", madeETC1->GetName());

    // A pipeline set later is followed, and leaving it brings the made ones back.
    settings.SetCustomRenderPipeline(asset->GetInstanceID());
    EXPECT_EQ(s_PipelineUIMaterial, UI::Canvas::GetDefaultCanvasMaterial());
    EXPECT_EQ(s_PipelineETC1Material, UI::Canvas::GetETC1SupportedCanvasMaterial());
    settings.SetCustomRenderPipeline(0);
    EXPECT_EQ(made, UI::Canvas::GetDefaultCanvasMaterial());
    EXPECT_EQ(madeETC1, UI::Canvas::GetETC1SupportedCanvasMaterial());

    // The hook and the pipeline are put back before the materials are destroyed, so the getter
    // cannot hand out a destroyed one.
    SetRenderPipelineGetterHook(savedHook);
    settings.SetCustomRenderPipeline(savedPipeline);
    for (Material** material : {&s_PipelineUIMaterial, &s_PipelineETC1Material})
    {
        Object::DestroyObject(*material);
        *material = nullptr;
    }
    Object::DestroyObject(asset);
    if (ownSettings != nullptr)
    {
        // Unregistered first, so the context does not point to destroyed settings.
        SetManagerInContext(kGraphicsSettings, nullptr);
        Object::DestroyObject(ownSettings);
    }
    Object::DestroyObject(mono);
}
