// What the UI classes declare for others to read: the obsolete notices scripts and the API updater find
// through reflection, and the components a class brings along when it is added.
#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Testing/ObsoleteNotices.h"

using namespace UiEventTests;

namespace
{
    // Adds nothing to UiEventTest; the type gives these tests their own suite name and keeps the
    // base's runtime start, per-test manager and destruction of m_Objects.
    class UiDeclarationsTest : public UiEventTest
    {
    };

    // Picks the lookup for a row. Property accessors count as methods, so a property takes one row
    // for its get_ method and, where checked, one for its set_ method.
    enum class Member
    {
        Class,
        Method,
        Field
    };
    // One expectation: the notice on a class, or on one method or field of it. An empty notice is
    // a check too: the lookup has to return an empty string.
    struct NoticeCase
    {
        ostrel::Class* klass;
        Member kind;
        // Null in Class rows, where the lookup takes the class alone.
        const char* member;
        const char* notice;
    };
}

TEST_F(UiDeclarationsTest, ObsoleteMembersCarryTheirNotices)
{
    using namespace LudexEngine::UI;
    // Getter and setter rows share this text. The comparison is exact, so case, spacing and the
    // "(LudexUpgradable) -> name" tail all count.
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
    // Several rows pair an obsolete member with its current counterpart and an empty notice, so a
    // lookup that handed out notices too freely would fail as well. For example,
    // get_eventAlphaThreshold expects the alpha text and get_alphaHitTestMinimumThreshold expects
    // nothing.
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
        // The kind decides which helper runs: the worldPosition row goes to OfField with
        // PointerEventData, the TouchInputModule class row to OfClass without a member. Because
        // found is a std::string, the check below compares characters and not pointers.
        const std::string found = c.kind == Member::Class ? obsolete_notices::OfClass(c.klass)
            : c.kind == Member::Field
            ? obsolete_notices::OfField(c.klass, c.member)
            : obsolete_notices::OfMethod(c.klass, c.member);
        // EXPECT lets the loop go on, so one run reports each row that differs. The null member of
        // a Class row must be replaced before streaming, since a null char pointer may not be
        // written to a stream.
        EXPECT_EQ(c.notice, found) << ostrel_api_class_name(c.klass) << "." << (c.member ? c.member : "(class)");
    }
}

// Both physics raycasters cast through the camera on their own object, and adding one brings it.
TEST_F(UiDeclarationsTest, PhysicsRaycastersBringACameraToTheirObject)
{
    for (const char* name : {"PhysicsRaycaster", "Physics2DRaycaster"})
    {
        ScriptingClassPtr klass = Scripting::FindClass("LudexEngine.UI.dll", "LudexEngine.EventSystems", name);
        // Has to stop the test here, because the class is used to make a script and a component
        // next.
        ASSERT_NE(nullptr, klass) << name;
        // Recorded before the game object, so the teardown, which walks m_Objects from the back,
        // destroys the object and its component before the script.
        m_Objects.push_back(CreateMonoScriptForClass(klass)->GetInstanceID());
        GameObject* go = NewObject(name);
        core::string error;
        // The native type is MonoBehaviour for either raycaster; klass says which script class it
        // becomes. The error text is printed only when no component comes back.
        EXPECT_NE(nullptr, AddComponent(*go, TypeOf<MonoBehaviour>(), klass, &error)) << error.c_str();
        // The object was made with a Transform alone and the test adds no camera, so a camera
        // found here came along with the raycaster.
        EXPECT_NE(nullptr, go->QueryComponent<Camera>()) << name;
    }
}

// A raycaster a script derives from the physics one reaches its ray step: the ray, the display index and the
// clip distance come back through references.
TEST_F(UiDeclarationsTest, ThePhysicsRaycastersRayStepIsDeclaredToScripts)
{
    // Collects parameter types from each method of that name, so a second overload would lengthen
    // the list and fail the comparison, just as a missing method would leave it empty.
    std::vector<std::string> parameters;
    // The enumeration keeps its place in this pointer. It has to start as null and be handed back
    // unchanged on each call.
    void* iterator = nullptr;
    while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<PhysicsRaycaster>(), &iterator))
        if (std::string(ostrel_api_method_name(method)) == "ComputeRayAndDistance")
            for (int32_t i = 0; i < ostrel_api_method_param_count(method); ++i)
                parameters.push_back(ostrel_api_type_name(ostrel_api_method_param_type(method, i)));
    // A trailing & marks a parameter passed by reference, so the ray, the index and the distance
    // must have it and the event data must not. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ((std::vector<std::string>{"LudexEngine.EventSystems.PointerEventData", "LudexEngine.Ray&",
                  "System.Int32&", "System.Single&"}),
        parameters);
}
