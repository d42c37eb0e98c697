/*
 * Implements immediate-mode controls that run again for each GUI event and act according to its
 * type. Controls with an ID take it first, then input events move mouse capture and the changed
 * flag through native calls, while Repaint does the drawing. The shorter overloads fill in
 * defaults, such as a style from the shared s_Skin, and end in one full version that does the
 * work. The window runner wraps a callback with its own layout cache and skin, then puts the
 * previous skin back.
 */
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

#include <cmath>
#include <cstring>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_GUIGetColor, LudexEngine_GUI, get_color_Injected)
        LUDEX_ICALL_STUB(s_GUISetColor, LudexEngine_GUI, set_color_Injected)
        LUDEX_ICALL_STUB(s_GUISetChanged, LudexEngine_GUI, set_changed)
        LUDEX_ICALL_STUB(s_GUISetBackgroundColor, LudexEngine_GUI, set_backgroundColor_Injected)
        LUDEX_ICALL_STUB(s_GUIGrabMouseControl, LudexEngine_GUI, GrabMouseControl)
        LUDEX_ICALL_STUB(s_GUIHasMouseControl, LudexEngine_GUI, HasMouseControl)
        LUDEX_ICALL_STUB(s_GUIReleaseMouseControl, LudexEngine_GUI, ReleaseMouseControl)
        LUDEX_ICALL_STUB(s_GUIGetBlendMaterial, LudexEngine_GUI, get_blendMaterial)
        LUDEX_ICALL_STUB(s_GUIGetBlitMaterial, LudexEngine_GUI, get_blitMaterial)
        LUDEX_ICALL_STUB(s_GUIGetRoundedRectMaterial, LudexEngine_GUI, get_roundedRectMaterial)

        constexpr int32_t kModifierShift = 1, kModifierControl = 2, kModifierAlt = 4, kModifierCommand = 8;
        // The keys that press a button holding keyboard focus, compared with the event's key code
        // in DoButtonControl.
        constexpr int32_t kKeyReturn = 13, kKeySpace = 32, kKeyKeypadEnter = 271;
    }

    GUISkin* GUI::get_skin()
    {
        GUIUtility::CheckOnGUI();
        return s_Skin;
    }

    void GUI::set_skin(GUISkin* value)
    {
        GUIUtility::CheckOnGUI();
        // The conversion tests whether the engine object is still alive, so a non-null pointer to
        // a destroyed skin is replaced too.
        if (!LudexEngine::Object::op_Implicit(value))
            value = GUIUtility::GetDefaultSkin();
        s_Skin = value;
        // The default skin can itself be null. s_Skin then holds null and the previously current
        // skin stays current, which is why the style lookups below test s_Skin before reading a
        // slot.
        if (value != nullptr)
            value->MakeCurrent();
    }

    void GUI::GrabMouseControl(int32_t id)
    {
        s_GUIGrabMouseControl(id);
    }

    bool GUI::HasMouseControl(int32_t id)
    {
        return s_GUIHasMouseControl(id) != 0;
    }

    void GUI::ReleaseMouseControl()
    {
        s_GUIReleaseMouseControl();
    }

    Color GUI::get_color()
    {
        Color color;
        s_GUIGetColor(&color);
        return color;
    }

    void GUI::set_color(Color value)
    {
        s_GUISetColor(&value);
    }

    void GUI::set_backgroundColor(Color value)
    {
        s_GUISetBackgroundColor(&value);
    }

    Material* GUI::get_blendMaterial()
    {
        return ostrel::As<Material>(s_GUIGetBlendMaterial());
    }

    Material* GUI::get_blitMaterial()
    {
        return ostrel::As<Material>(s_GUIGetBlitMaterial());
    }

    Material* GUI::get_roundedRectMaterial()
    {
        return ostrel::As<Material>(s_GUIGetRoundedRectMaterial());
    }

    void GUI::DrawTexture(Rect position, Texture* image)
    {
        DrawTexture(position, image, TextureScaleMode::Stretch);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode)
    {
        DrawTexture(position, image, scaleMode, true);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, 0.0f);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect)
    {
        // The GUI colour is read at the time of the call and passed on as a plain argument. The
        // zero border and radius keep the drawing away from the rounded-rectangle material.
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, get_color(), 0.0f, 0.0f);
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect,
        Color color, float borderWidth, float borderRadius)
    {
        const Vector4 one{1.0f, 1.0f, 1.0f, 1.0f};
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, color, Vector4::op_Multiply(one, borderWidth),
            Vector4::op_Multiply(one, borderRadius));
    }

    void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect,
        Color color, Vector4 borderWidths, Vector4 borderRadiuses)
    {
        // This check comes before the event is read, so a call outside a GUI callback raises its
        // exception whatever the arguments are.
        GUIUtility::CheckOnGUI();
        Event* current = Event::get_current();
        if (current == nullptr)
            ostrel_aot_throw_null_reference();
        // Later checks are reached only in Repaint, so a null texture is logged once per repaint
        // and not for layout or input events.
        if (current->get_type() != EventType::Repaint)
            return;
        if (!LudexEngine::Object::op_Implicit(image))
        {
            Debug::LogWarning(ostrel::NewString("null texture passed to GUI.DrawTexture"));
            return;
        }
        // Zero stands for the texture's own aspect. The casts keep the fraction: a 128 by 256
        // texture gives 0.5, where integer division would give 0.
        if (imageAspect == 0.0f)
            imageAspect = float(image->get_width()) / float(image->get_height());
        // A border width or a corner radius is enough to select the rounded material, and
        // alphaBlend then has no influence. Without either, alphaBlend picks between the blending
        // and the plain copy material.
        Material* material = Vector4::op_Inequality(borderWidths, Vector4::get_zero()) ||
                Vector4::op_Inequality(borderRadiuses, Vector4::get_zero())
            ? get_roundedRectMaterial()
            : (alphaBlend ? get_blendMaterial() : get_blitMaterial());
        // The braces clear the whole record first, so a scale mode that ComputeScaledTextureRects
        // refuses leaves both rectangles as initialised here.
        Internal_DrawTextureArguments arguments{};
        ComputeScaledTextureRects(position, scaleMode, imageAspect, &arguments.screenRect, &arguments.sourceRect);
        arguments.color = color;
        arguments.borderWidths = borderWidths;
        arguments.cornerRadiuses = borderRadiuses;
        arguments.pass = 0;
        arguments.texture = image;
        arguments.mat = material;
        Graphics::Internal_DrawTexture(&arguments);
    }

    bool GUI::ComputeScaledTextureRects(Rect position, TextureScaleMode scaleMode, float imageAspect, Rect* screenRect,
        Rect* sourceRect)
    {
        const float rectAspect = position.width / position.height;
        // f and g are reciprocals, and each branch below uses the one that does not exceed 1. A
        // 200 by 100 rectangle has aspect 2, so a square image gives f = 0.5 and g = 2, while an
        // image of aspect 4 gives f = 2 and g = 0.5.
        const float f = imageAspect / rectAspect, g = rectAspect / imageAspect;
        switch (scaleMode)
        {
            case TextureScaleMode::Stretch:
                *screenRect = position;
                *sourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
                return true;
            // Fills the rectangle and cuts the image evenly on both sides. In the 200 by 100
            // rectangle a square image shows its full width and the middle half of its height,
            // source (0, 0.25, 1, 0.5). An image of aspect 4 shows the middle half of its width,
            // source (0.25, 0, 0.5, 1).
            case TextureScaleMode::Crop:
                *screenRect = position;
                *sourceRect = imageAspect < rectAspect
                    ? Rect{0.0f, (1.0f - f) * 0.5f, 1.0f, f}
                    : Rect{0.5f - g * 0.5f, 0.0f, g, 1.0f};
                return true;
            // Shows the whole image and centres it in the space left over. In the 200 by 100
            // rectangle a square image is drawn 100 wide, moved right by 50; an image of aspect 4
            // is drawn 50 high, moved down by 25.
            case TextureScaleMode::Fit:
                *screenRect = imageAspect < rectAspect
                    ? Rect{position.x + (1.0f - f) * position.width * 0.5f, position.y, f * position.width,
                          position.height}
                    : Rect{position.x, position.y + (1.0f - g) * position.height * 0.5f, position.width,
                          g * position.height};
                *sourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
                return true;
            // The outputs are not written here, so the caller must have given them usable values.
            default: return false;
        }
    }

    void GUI::set_changed(bool value)
    {
        s_GUISetChanged(value ? 1u : 0u);
    }

    namespace
    {
        // Takes a pointer to the skin's member, so one helper serves different controls. It reads
        // s_Skin without the GUI callback check because the overload that receives the style makes
        // that check itself.
        GUIStyle* SkinStyle(ostrel::Ref<GUIStyle> GUISkin::*slot)
        {
            GUISkin* skin = GUI::s_Skin.Get();
            return skin != nullptr ? (skin->*slot).Get() : nullptr;
        }

        // Turns a missing current event into a null reference exception, so callers can use the
        // result without testing it.
        Event* ControlEvent()
        {
            Event* current = Event::get_current();
            if (current == nullptr)
                ostrel_aot_throw_null_reference();
            return current;
        }
    }

    void GUI::Label(Rect position, System::String* text)
    {
        GUISkin* skin = s_Skin.Get();
        // Temp returns one shared content that the next Temp call may change, so it is handed
        // straight on and must not be kept.
        Label(position, GUIContent::Temp(text), skin != nullptr ? skin->label.Get() : nullptr);
    }

    void GUI::Label(Rect position, System::String* text, GUIStyle* style)
    {
        Label(position, GUIContent::Temp(text), style);
    }

    void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
    {
        GUIUtility::CheckOnGUI();
        Event* current = ControlEvent();
        if (current->get_type() != EventType::Repaint)
            return;
        // Tested after the Repaint check, so a missing style or content raises only when the label
        // would be drawn.
        if (style == nullptr || content == nullptr)
            ostrel_aot_throw_null_reference();
        // A label takes no control ID and passes every state flag as false, so it looks the same
        // under the mouse or with focus elsewhere.
        style->Draw(position, content, false, false, false, false);
        System::String* tooltip = content->m_Tooltip.Get();
        const Vector2 mouse = current->get_mousePosition();
        // The mouse must be inside both the label and the visible part of the clip. Otherwise a
        // label scrolled partly out of view would show its tooltip over the hidden part.
        if (!System::String::IsNullOrEmpty(tooltip) && position.Contains(mouse) &&
            GUIClip::get_visibleRect().Contains(mouse))
            GUIStyle::SetMouseTooltip(tooltip, position);
    }

    void GUI::Box(Rect position, System::String* text)
    {
        Box(position, GUIContent::Temp(text), SkinStyle(&GUISkin::box));
    }

    void GUI::Box(Rect position, GUIContent* content, GUIStyle* style)
    {
        GUIUtility::CheckOnGUI();
        // The ID is taken on each event, before the early return. IDs depend on the same calls
        // coming in the same order, so taking it only in Repaint would shift the IDs of the
        // controls after it.
        const int32_t id = GUIUtility::GetControlID(kBoxControlHint, FocusType::Passive);
        if (ControlEvent()->get_type() != EventType::Repaint)
            return;
        if (style == nullptr)
            ostrel_aot_throw_null_reference();
        style->Draw(position, content, id);
    }

    bool GUI::Button(Rect position, System::String* text)
    {
        return Button(position, GUIContent::Temp(text), SkinStyle(&GUISkin::button));
    }

    bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
    {
        // As in Box, this must run for each event type, or the ID that grabbed the mouse on the
        // press would not match on the release.
        const int32_t id = GUIUtility::GetControlID(kButtonControlHint, FocusType::Passive, position);
        GUIUtility::CheckOnGUI();
        const bool hover = position.Contains(ControlEvent()->get_mousePosition());
        // Passing false for the on state makes the flipped result true, so true here means the
        // button was clicked in this event.
        return DoButtonControl(id, false, hover, content, style, position);
    }

    void GUI::CallWindowDelegate(WindowFunction* func, int32_t id, int32_t, GUISkin* skin, int32_t forceRect,
        float width, float height, GUIStyle* style)
    {
        // The window's cache must be selected before BeginWindow and before the callback, whose
        // layout calls work on the selected cache.
        GUILayoutUtility::SelectLayoutCache(id, true);
        GUISkin* previous = get_skin();
        // The answer is kept because the callback may change the event's type, and the start and
        // end of the layout work must agree.
        const bool layout = ControlEvent()->get_type() == EventType::Layout;
        if (layout)
        {
            if (style == nullptr)
                ostrel_aot_throw_null_reference();
            GUILayoutOptions* options = nullptr;
            // Without forceRect the options stay null and the window's size is left to the style
            // and its content.
            if (forceRect != 0)
            {
                options = GUILayoutOptions::New(2);
                (*options)[0] = GUILayout::Width(width);
                (*options)[1] = GUILayout::Height(height);
            }
            GUILayoutUtility::BeginWindow(id, style, options);
        }
        else
            GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), nullptr);
        // Set after the previous skin was saved and before the callback, so the controls inside
        // take their default styles from this skin.
        set_skin(skin);
        if (func == nullptr)
            ostrel_aot_throw_null_reference();
        func->Invoke(id);
        // Layout comes after the callback because it needs the entries that the callback's
        // controls have added.
        if (layout)
            GUILayoutUtility::Layout();
        set_skin(previous);
    }

    // Runs one step of a press and release for each event, with the mouse capture carrying the
    // state between events. It returns the on value unchanged unless the control is triggered, and
    // then its opposite: a button passing false gets true, and a control that is on gets false.
    bool GUI::DoButtonControl(int32_t id, bool on, bool hover, GUIContent* content, GUIStyle* style, Rect position)
    {
        Event* current = ControlEvent();
        switch (current->get_type())
        {
            case EventType::MouseDown:
                // A press outside is left unused, so that other controls can still react to it.
                if (position.Contains(current->get_mousePosition()))
                {
                    GrabMouseControl(id);
                    current->Use();
                }
                return on;
            case EventType::MouseUp:
                // A release counts only for the control that took the press, so pressing elsewhere
                // and releasing over this one does nothing.
                if (!HasMouseControl(id))
                    return on;
                // Capture ends before the position is tested. Dragging off and releasing outside
                // therefore cancels the click, yet still frees the mouse and uses up the event.
                ReleaseMouseControl();
                current->Use();
                if (!position.Contains(current->get_mousePosition()))
                    return on;
                set_changed(true);
                return !on;
            case EventType::MouseDrag:
                // While this control holds the mouse, drags are used up so that controls drawn
                // later do not respond to them.
                if (HasMouseControl(id))
                    current->Use();
                return on;
            case EventType::KeyDown:
            {
                const int32_t held = kModifierShift | kModifierControl | kModifierAlt | kModifierCommand;
                const int32_t key = current->get_keyCode();
                // Only the four bits in held block the key. They add up to 15, so a modifier value
                // of 0x20 passes (0x20 & 15 is 0), while Shift, value 1, leaves the event to
                // others.
                if ((current->get_modifiers() & held) != 0 ||
                    (key != kKeySpace && key != kKeyReturn && key != kKeyKeypadEnter) ||
                    GUIUtility::get_keyboardControl() != id)
                    return on;
                current->Use();
                // The keyboard path needs no capture: the key press triggers the control at once,
                // without waiting for the key to come up.
                set_changed(true);
                return !on;
            }
            case EventType::Repaint:
                if (style == nullptr)
                    ostrel_aot_throw_null_reference();
                // The ID goes along so that the native side can work out the pressed and focused
                // look, while on and hover are given by the caller.
                style->Draw(position, content, id, on, hover);
                return on;
            default: return on;
        }
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::IMGUIModule, "LudexEngine.IMGUIModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::IMGUIModule::TextureScaleMode)
{
    OSTREL_ENUM_VALUES(Stretch, Crop, Fit)
}

// Overloaded names are registered with their full signature, since the name alone would not say
// which version is meant. A new overload needs its own entry with exactly matching parameter
// types.
OSTREL_CLASS(LudexEngine::IMGUIModule::GUI, System::Object)
{
    OSTREL_FIELD(s_Skin, Private)
    OSTREL_METHODS(get_skin, set_skin, GrabMouseControl, HasMouseControl, ReleaseMouseControl, get_color, set_color,
        set_backgroundColor, get_matrix, set_matrix, set_changed, DoButtonControl, get_blendMaterial,
        get_blitMaterial, get_roundedRectMaterial)
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool, float))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool, float, LudexEngine::Color, float, float))
    OSTREL_STATIC_OVERLOAD(DrawTexture, void(LudexEngine::Rect, LudexEngine::Texture*,
        LudexEngine::IMGUIModule::TextureScaleMode, bool, float, LudexEngine::Color, LudexEngine::Vector4,
        LudexEngine::Vector4))
    OSTREL_METHOD(ComputeScaledTextureRects, Internal)
    OSTREL_STATIC_OVERLOAD(Box, void(LudexEngine::Rect, System::String*))
    OSTREL_STATIC_OVERLOAD(Box, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(Button, bool(LudexEngine::Rect, System::String*))
    OSTREL_STATIC_OVERLOAD(Button, bool(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, System::String*))
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, System::String*, LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(Label, void(LudexEngine::Rect, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_METHOD(CallWindowDelegate, Internal)
    OSTREL_FIELD(s_HotTextField, Private)
    OSTREL_FIELD(s_TextInputPath, Internal)
    OSTREL_METHODS(TextField, get_hotTextFieldId, set_hotTextFieldId, MaskedText)
    OSTREL_STATIC_OVERLOAD(DoTextField, void(LudexEngine::Rect, int32_t, LudexEngine::IMGUIModule::GUIContent*, bool,
        int32_t, LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_STATIC_OVERLOAD(DoTextField, void(LudexEngine::Rect, int32_t, LudexEngine::IMGUIModule::GUIContent*, bool,
        int32_t, LudexEngine::IMGUIModule::GUIStyle*, System::String*, char16_t))
}

// The delegate type that CallWindowDelegate invokes with the window's ID.
OSTREL_CLASS(LudexEngine::IMGUIModule::GUI::WindowFunction, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
// clang-format on
