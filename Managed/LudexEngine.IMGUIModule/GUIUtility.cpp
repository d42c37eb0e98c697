#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_UtilityGetGuiDepth, LudexEngine_GUIUtility, get_guiDepth)
        LUDEX_ICALL_STUB(s_UtilityExitGUI, LudexEngine_GUIUtility, Internal_ExitGUI)
        LUDEX_ICALL_STUB(s_UtilityGetPixelsPerPoint, LudexEngine_GUIUtility, get_pixelsPerPoint)
        LUDEX_ICALL_STUB(s_UtilityGetControlID, LudexEngine_GUIUtility, GetControlID_Injected)
        LUDEX_ICALL_STUB(s_UtilityGetHotControl, LudexEngine_GUIUtility, Internal_GetHotControl)
        LUDEX_ICALL_STUB(s_UtilitySetHotControl, LudexEngine_GUIUtility, Internal_SetHotControl)
        LUDEX_ICALL_STUB(s_UtilityGetKeyboardControl, LudexEngine_GUIUtility, Internal_GetKeyboardControl)
        LUDEX_ICALL_STUB(s_UtilitySetKeyboardControl, LudexEngine_GUIUtility, Internal_SetKeyboardControl)
        LUDEX_ICALL_STUB(s_UtilityGetDefaultSkin, LudexEngine_GUIUtility, Internal_GetDefaultSkin)
    }

    int32_t GUIUtility::get_guiDepth()
    {
        return s_UtilityGetGuiDepth();
    }

    float GUIUtility::get_pixelsPerPoint()
    {
        return s_UtilityGetPixelsPerPoint();
    }

    int32_t GUIUtility::get_hotControl()
    {
        return s_UtilityGetHotControl();
    }

    void GUIUtility::set_hotControl(int32_t value)
    {
        s_UtilitySetHotControl(value);
    }

    int32_t GUIUtility::get_keyboardControl()
    {
        return s_UtilityGetKeyboardControl();
    }

    void GUIUtility::set_keyboardControl(int32_t value)
    {
        s_UtilitySetKeyboardControl(value);
    }

    int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus, Rect position)
    {
        return s_UtilityGetControlID(hint, int32_t(focus), &position);
    }

    GUISkin* GUIUtility::GetDefaultSkin()
    {
        LudexEngine::Object* skin = s_UtilityGetDefaultSkin(s_SkinMode);
        return skin != nullptr && skin->klass == ostrel::ClassOf<GUISkin>() ? static_cast<GUISkin*>(skin) : nullptr;
    }

    void GUIUtility::CheckOnGUI()
    {
        if (get_guiDepth() <= 0)
            ostrel::ThrowNew("System", "ArgumentException", "You can only call GUI functions from inside OnGUI.");
    }

    void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
    {
        s_SkinMode = skinMode;
        s_OriginalID = instanceID;
        GUI::set_skin(nullptr);
        GUI::set_changed(false);
        if (useGUILayout != 0)
            GUILayoutUtility::Begin(instanceID);
    }

    void GUIUtility::EndGUI(int32_t layoutType)
    {
        try
        {
            Event* current = Event::get_current();
            if (current != nullptr && current->get_type() == EventType::Layout)
            {
                if (layoutType == 1)
                    GUILayoutUtility::Layout();
                else if (layoutType == 2)
                    GUILayoutUtility::LayoutToScreen();
            }
            GUILayoutUtility::SelectLayoutCache(s_OriginalID, false);
            GUIContent::ClearTempContents();
        }
        catch (...)
        {
            Internal_ExitGUI();
            throw;
        }
        Internal_ExitGUI();
    }

    bool GUIUtility::EndGUIFromException(System::Exception* exception)
    {
        Internal_ExitGUI();
        return IsExitGUIException(exception);
    }

    bool GUIUtility::IsExitGUIException(System::Exception* exception)
    {
        while (exception != nullptr &&
            exception->klass == ostrel::ClassOf<System::Reflection::TargetInvocationException>() &&
            exception->_innerException.Get() != nullptr)
            exception = exception->_innerException.Get();
        return exception != nullptr && exception->klass == ostrel::ClassOf<ExitGUIException>();
    }

    void GUIUtility::RotateAroundPivot(float angle, Vector2 pivotPoint)
    {
        const Matrix4x4 m = GUIClip::GetMatrix();
        GUIClip::SetMatrix(Matrix4x4::get_identity());
        const Vector2 unclipped = GUIClip::Unclip(pivotPoint);
        const Vector3 pivot{unclipped.x, unclipped.y, 0.0f};
        const Vector3 one{1.0f, 1.0f, 1.0f};
        const Matrix4x4 r = Matrix4x4::op_Multiply(Matrix4x4::TRS(pivot, Quaternion::Euler(0.0f, 0.0f, angle), one),
            Matrix4x4::TRS(Vector3{-pivot.x, -pivot.y, -pivot.z}, Quaternion::get_identity(), one));
        GUIClip::SetMatrix(Matrix4x4::op_Multiply(r, m));
    }

    void GUIUtility::Internal_ExitGUI()
    {
        s_UtilityExitGUI();
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::IMGUIModule::FocusType)
{
    OSTREL_ENUM_VALUES(Keyboard, Passive)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::ExitGUIException, System::Exception, Sealed)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIUtility, System::Object)
{
    OSTREL_FIELD(s_SkinMode, Internal)
    OSTREL_FIELD(s_OriginalID, Internal)
    OSTREL_METHODS(get_guiDepth, get_pixelsPerPoint, get_hotControl, set_hotControl, get_keyboardControl,
        set_keyboardControl, GetDefaultSkin, CheckOnGUI, GetStateObject, get_systemCopyBuffer, set_systemCopyBuffer,
        get_compositionString, set_compositionCursorPos)
    OSTREL_METHOD(set_textFieldInput, Internal)
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(int32_t, LudexEngine::IMGUIModule::FocusType, LudexEngine::Rect))
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(int32_t, LudexEngine::IMGUIModule::FocusType))
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(LudexEngine::IMGUIModule::FocusType, LudexEngine::Rect))
    OSTREL_STATIC_OVERLOAD(GetControlID, int32_t(LudexEngine::IMGUIModule::FocusType))
    OSTREL_METHOD(BeginGUI, Internal)
    OSTREL_METHOD(EndGUI, Internal)
    OSTREL_METHOD(EndGUIFromException, Internal)
    OSTREL_METHOD(EndContainerGUIFromException, Internal)
    OSTREL_METHOD(ProcessEvent, Internal)
    OSTREL_METHOD(MarkGUIChanged, Internal)
    OSTREL_METHOD(TakeCapture, Internal)
    OSTREL_METHOD(RemoveCapture, Internal)
    OSTREL_METHOD(IsExitGUIException, Internal)
    OSTREL_METHODS(RotateAroundPivot)
    OSTREL_METHOD(Internal_ExitGUI, Private)
}
// clang-format on
