// The internal calls of LudexEngine.RectTransform: its layout values travel by reference. The
// anchor, size and pivot getters read the stored values; the rectangle and the anchored position
// are brought up to date first. The engine's requests to reapply driven properties reach the managed
// LudexEngine.RectTransform.SendReapplyDrivenProperties.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/RectTransform.h"

namespace RectTransformBindings
{
    namespace
    {
        // Each accessor below resolves its managed receiver here, so a change in how a receiver is
        // checked or converted applies to them all.
        UI::RectTransform& RectTransformOfManaged(ScriptingObjectPtr self)
        {
            return ManagedSelf<UI::RectTransform>(self).GetReference();
        }
    }

    // The rectangle has a getter only. Scripts change it through the anchors, size, pivot or
    // position setters, and the result is written through the caller's pointer instead of being
    // returned.
    void get_rect_Injected(ScriptingObjectPtr self, Rectf* result)
    {
        *result = RectTransformOfManaged(self).GetRect();
    }
    void get_anchorMin_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = RectTransformOfManaged(self).GetAnchorMin();
    }
    void set_anchorMin_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        RectTransformOfManaged(self).SetAnchorMin(*value);
    }
    void get_anchorMax_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = RectTransformOfManaged(self).GetAnchorMax();
    }
    void set_anchorMax_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        RectTransformOfManaged(self).SetAnchorMax(*value);
    }
    void get_anchoredPosition_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = RectTransformOfManaged(self).GetAnchoredPosition();
    }
    // The vector is read through the pointer during the call and passed on without any check of
    // its values; the same holds for the other setters here.
    void set_anchoredPosition_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        RectTransformOfManaged(self).SetAnchoredPosition(*value);
    }
    void get_sizeDelta_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = RectTransformOfManaged(self).GetSizeDelta();
    }
    void set_sizeDelta_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        RectTransformOfManaged(self).SetSizeDelta(*value);
    }
    void get_pivot_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = RectTransformOfManaged(self).GetPivot();
    }
    void set_pivot_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        RectTransformOfManaged(self).SetPivot(*value);
    }
}

namespace
{
    // Without a scripting manager, or without the managed method, nothing happens; a managed
    // exception is logged by the invocation.
    void ReapplyDrivenProperties(UI::RectTransform& rectTransform)
    {
        // This check comes first because the method lookup and the wrapper request below both go
        // into the scripting side.
        if (!GetScriptingManager().IsRegistered())
            return;
        // The method is looked up on each call and not cached, so no method pointer is kept from
        // one request to the next.
        ScriptingMethodPtr method = Scripting::FindMethodInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            "RectTransform", "SendReapplyDrivenProperties");
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(&rectTransform);
        if (method == nullptr || wrapper == nullptr)
            return;
        // The invocation is built from the method alone, with no target object, and the wrapper
        // goes in as its single argument. The managed method must therefore keep the shape of a
        // static method with one object parameter.
        ScriptingInvocation invocation(method);
        invocation.AddObject(wrapper);
        // A managed exception comes back through this pointer. Nothing reads it afterwards, so the
        // engine code that asked for the reapply carries on normally.
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // The comma expression installs the callback while static objects are initialised and then
    // yields true; the constant exists only to make that happen. Nothing else refers to it, so if
    // this object file is left out of a link from a static library, the callback is never set.
    const bool s_ReapplyDrivenPropertiesInstalled =
        (UI::RectTransform::SetReapplyDrivenPropertiesCallback(&ReapplyDrivenProperties), true);
}

// The member name is also the function name in RectTransformBindings. Each accessor needs a line
// in the list below to be registered, and the macro is undefined after the list to keep it local.
#define LUDEX_RECT_TRANSFORM_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_RectTransform, member, &RectTransformBindings::member)
LUDEX_RECT_TRANSFORM_BINDING(get_rect_Injected)
LUDEX_RECT_TRANSFORM_BINDING(get_anchorMin_Injected)
LUDEX_RECT_TRANSFORM_BINDING(set_anchorMin_Injected)
LUDEX_RECT_TRANSFORM_BINDING(get_anchorMax_Injected)
LUDEX_RECT_TRANSFORM_BINDING(set_anchorMax_Injected)
LUDEX_RECT_TRANSFORM_BINDING(get_anchoredPosition_Injected)
LUDEX_RECT_TRANSFORM_BINDING(set_anchoredPosition_Injected)
LUDEX_RECT_TRANSFORM_BINDING(get_sizeDelta_Injected)
LUDEX_RECT_TRANSFORM_BINDING(set_sizeDelta_Injected)
LUDEX_RECT_TRANSFORM_BINDING(get_pivot_Injected)
LUDEX_RECT_TRANSFORM_BINDING(set_pivot_Injected)
#undef LUDEX_RECT_TRANSFORM_BINDING
