// What the UI classes declare for others to read: the obsolete notices scripts and the API updater find
// through reflection, and the components a class brings along when it is added.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiMasking.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Testing/ObsoleteNotices.h"

using namespace UiEventTests;

namespace
{
    class UiDeclarationsTest : public UiEventTest
    {
    };

    enum class Member
    {
        Class,
        Method,
        Field
    };
    struct NoticeCase
    {
        ostrel::Class* klass;
        Member kind;
        const char* member;
        const char* notice;
    };
}

TEST_F(UiDeclarationsTest, ObsoleteMembersCarryTheirNotices)
{
    using namespace LudexEngine::UI;
    const char* const mobile =
        "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead "
        "(LudexUpgradable) -> forceModuleActive";
    const char* const standalone =
        "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead "
        "(LudexUpgradable) -> forceModuleActive";
    const char* const alpha =
        "eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead "
        "(LudexUpgradable) -> alphaHitTestMinimumThreshold";
    const char* const triggers = "Please use triggers instead (LudexUpgradable) -> triggers";
    const char* const renamed = "onValueChange has been renamed to onValueChanged";
    const NoticeCase cases[] = {
        {ostrel::ClassOf<PointerEventData>(), Member::Field, "worldPosition",
            "Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition"},
        {ostrel::ClassOf<PointerEventData>(), Member::Field, "worldNormal",
            "Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal"},
        {ostrel::ClassOf<PointerEventData>(), Member::Field, "position", ""},
        {ostrel::ClassOf<StandaloneInputModule>(), Member::Method, "get_allowActivationOnMobileDevice", mobile},
        {ostrel::ClassOf<StandaloneInputModule>(), Member::Method, "set_allowActivationOnMobileDevice", mobile},
        {ostrel::ClassOf<StandaloneInputModule>(), Member::Method, "get_inputMode",
            "Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously."},
        {ostrel::ClassOf<StandaloneInputModule>(), Member::Method, "get_forceModuleActive", ""},
        {ostrel::ClassOf<StandaloneInputModule>(), Member::Class, nullptr, ""},
        {ostrel::ClassOf<TouchInputModule>(), Member::Class, nullptr,
            "TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule."},
        {ostrel::ClassOf<TouchInputModule>(), Member::Method, "get_allowActivationOnStandalone", standalone},
        {ostrel::ClassOf<TouchInputModule>(), Member::Method, "set_allowActivationOnStandalone", standalone},
        {ostrel::ClassOf<EventTrigger>(), Member::Method, "get_delegates", triggers},
        {ostrel::ClassOf<EventTrigger>(), Member::Method, "set_delegates", triggers},
        {ostrel::ClassOf<EventSystem>(), Member::Method, "get_lastSelectedGameObject",
            "lastSelectedGameObject is no longer supported"},
        {ostrel::ClassOf<EventSystem>(), Member::Method, "get_currentSelectedGameObject", ""},
        {ostrel::ClassOf<RaycasterBase>(), Member::Method, "get_priority",
            "Please use sortOrderPriority and renderOrderPriority"},
        {ostrel::ClassOf<RaycasterBase>(), Member::Method, "get_sortOrderPriority", ""},
        {ostrel::ClassOf<Graphic>(), Member::Method, "OnFillVertexList", "Use OnPopulateMesh instead."},
        {ostrel::ClassOf<Graphic>(), Member::Method, "OnPopulateMeshLegacy",
            "Use OnPopulateMesh(VertexHelper vh) instead."},
        {ostrel::ClassOf<Graphic>(), Member::Method, "OnPopulateMesh", ""},
        {ostrel::ClassOf<Image>(), Member::Method, "get_eventAlphaThreshold", alpha},
        {ostrel::ClassOf<Image>(), Member::Method, "set_eventAlphaThreshold", alpha},
        {ostrel::ClassOf<Image>(), Member::Method, "get_alphaHitTestMinimumThreshold", ""},
        {ostrel::ClassOf<BaseVertexEffect>(), Member::Class, nullptr, "Use BaseMeshEffect instead"},
        {ostrel::ClassOf<BaseVertexEffect>(), Member::Method, "ModifyVertices",
            "Use BaseMeshEffect.ModifyMeshes instead"},
        {ostrel::ClassOf<IVertexModifier>(), Member::Class, nullptr, "Use IMeshModifier instead"},
        {ostrel::ClassOf<IVertexModifier>(), Member::Method, "ModifyVertices",
            "use IMeshModifier.ModifyMesh (VertexHelper verts)  instead"},
        {ostrel::ClassOf<Selectable>(), Member::Method, "get_allSelectables",
            "Replaced with allSelectablesArray to have better performance when disabling a element"},
        {ostrel::ClassOf<Selectable>(), Member::Method, "get_allSelectablesArray", ""},
        {ostrel::ClassOf<InputField>(), Member::Method, "get_onValueChange", renamed},
        {ostrel::ClassOf<InputField>(), Member::Method, "set_onValueChange", renamed},
        {ostrel::ClassOf<InputField>(), Member::Method, "get_onValueChanged", ""},
    };
    for (const NoticeCase& c : cases)
    {
        const std::string found = c.kind == Member::Class ? obsolete_notices::OfClass(c.klass)
            : c.kind == Member::Field
            ? obsolete_notices::OfField(c.klass, c.member)
            : obsolete_notices::OfMethod(c.klass, c.member);
        EXPECT_EQ(c.notice, found) << ostrel_api_class_name(c.klass) << "." << (c.member ? c.member : "(class)");
    }
}

// The layout components run outside play mode too, and each brings the transform or canvas it drives.
TEST_F(UiDeclarationsTest, LayoutComponentsExecuteAlwaysAndRequireWhatTheyDrive)
{
    using namespace LudexEngine::UI;
    using LudexEngine::AttributeHelperEngine;
    struct Case
    {
        System::Type* type;
        System::Type* required;  // null: none declared on the class itself
    };
    System::Type* const rect = ostrel::TypeObjectOf<LudexEngine::RectTransform>();
    const Case cases[] = {
        {ostrel::TypeObjectOf<LayoutElement>(), rect},
        {ostrel::TypeObjectOf<LayoutGroup>(), rect},
        {ostrel::TypeObjectOf<HorizontalOrVerticalLayoutGroup>(), rect},
        {ostrel::TypeObjectOf<ContentSizeFitter>(), rect},
        {ostrel::TypeObjectOf<AspectRatioFitter>(), rect},
        {ostrel::TypeObjectOf<CanvasScaler>(), ostrel::TypeObjectOf<LudexEngine::UIModule::Canvas>()},
    };
    for (const Case& c : cases)
    {
        const char* name = ostrel_api_class_name(c.type->GetClass());
        EXPECT_EQ(2, AttributeHelperEngine::GetExecuteMode(c.type)) << name;
        ostrel::Array<ostrel::Ref<System::Type>>* required = AttributeHelperEngine::GetRequiredComponents(c.type);
        ASSERT_NE(nullptr, required) << name;
        bool found = false;
        for (int64_t i = 0; i < required->Length(); ++i)
            found = found || (*required)[i].Get() == c.required;
        EXPECT_TRUE(found) << name;
    }
}

// Of the stencil material cache's Add forms only the old one of two arguments is obsolete.
TEST_F(UiDeclarationsTest, OnlyTheTwoArgumentStencilMaterialAddIsObsolete)
{
    std::vector<std::pair<int32_t, std::string>> forms;
    void* iterator = nullptr;
    while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<LudexEngine::UI::StencilMaterial>(),
               &iterator))
        if (std::string(ostrel_api_method_name(method)) == "Add")
            forms.emplace_back(ostrel_api_method_param_count(method),
                obsolete_notices::MessageOf(ostrel_api_custom_attrs_of_method(method)));
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(
        (std::vector<std::pair<int32_t, std::string>>{
            {2, "Use the Add form that takes the stencil operation, comparison and colour write mask."}, {5, ""},
            {7, ""}}),
        forms);
}

// Both physics raycasters cast through the camera on their own object, and adding one brings it.
TEST_F(UiDeclarationsTest, PhysicsRaycastersBringACameraToTheirObject)
{
    for (const char* name : {"PhysicsRaycaster", "Physics2DRaycaster"})
    {
        ScriptingClassPtr klass = Scripting::FindClass("LudexEngine.UI.dll", "LudexEngine.EventSystems", name);
        ASSERT_NE(nullptr, klass) << name;
        m_Objects.push_back(CreateMonoScriptForClass(klass)->GetInstanceID());
        GameObject* go = NewObject(name);
        core::string error;
        EXPECT_NE(nullptr, AddComponent(*go, TypeOf<MonoBehaviour>(), klass, &error)) << error.c_str();
        EXPECT_NE(nullptr, go->QueryComponent<Camera>()) << name;
    }
}

// An input module runs for the event system on its own object: adding one brings it.
TEST_F(UiDeclarationsTest, InputModulesBringAnEventSystemToTheirObject)
{
    ScriptingClassPtr system = Scripting::FindClass("LudexEngine.UI.dll", "LudexEngine.EventSystems", "EventSystem");
    ASSERT_NE(nullptr, system);
    m_Objects.push_back(CreateMonoScriptForClass(system)->GetInstanceID());
    for (const char* name : {"StandaloneInputModule", "TouchInputModule"})
    {
        ScriptingClassPtr klass = Scripting::FindClass("LudexEngine.UI.dll", "LudexEngine.EventSystems", name);
        ASSERT_NE(nullptr, klass) << name;
        m_Objects.push_back(CreateMonoScriptForClass(klass)->GetInstanceID());
        GameObject* go = NewObject(name);
        core::string error;
        EXPECT_NE(nullptr, AddComponent(*go, TypeOf<MonoBehaviour>(), klass, &error)) << error.c_str();
        EXPECT_NE(nullptr, Managed(go)->GetComponent<EventSystem>()) << name;
    }
}

// A raycaster a script derives from the physics one reaches its ray step: the ray, the display index and the
// clip distance come back through references.
TEST_F(UiDeclarationsTest, ThePhysicsRaycastersRayStepIsDeclaredToScripts)
{
    std::vector<std::string> parameters;
    void* iterator = nullptr;
    while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<PhysicsRaycaster>(), &iterator))
        if (std::string(ostrel_api_method_name(method)) == "ComputeRayAndDistance")
            for (int32_t i = 0; i < ostrel_api_method_param_count(method); ++i)
                parameters.push_back(ostrel_api_type_name(ostrel_api_method_param_type(method, i)));
    EXPECT_EQ((std::vector<std::string>{"LudexEngine.EventSystems.PointerEventData", "LudexEngine.Ray&",
                  "System.Int32&", "System.Single&"}),
        parameters);
}
