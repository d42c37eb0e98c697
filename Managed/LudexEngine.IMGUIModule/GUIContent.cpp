/*
 * Holds the text, image and tooltip of a GUI control, and lends out two shared instances that are
 * created on first use. The constructors funnel into the three-argument one. Temp refills one
 * object on each call, so its result holds good just until the next call.
 */
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    void GUIContent::_ctor()
    {
        _ctor(ostrel::NewString(""), nullptr, ostrel::NewString(""));
    }

    void GUIContent::_ctor(System::String* text)
    {
        _ctor(text, nullptr, ostrel::NewString(""));
    }

    void GUIContent::_ctor(System::String* text, Texture* image, System::String* tooltip)
    {
        m_Text = text;
        m_Image = image;
        m_Tooltip = tooltip;
    }

    void GUIContent::_ctor(GUIContent* source)
    {
        if (source == nullptr)
            ostrel_aot_throw_null_reference();
        // Copies the references, so both contents share the same strings and texture.
        _ctor(source->m_Text, source->m_Image, source->m_Tooltip);
    }

    GUIContent* GUIContent::Temp(System::String* text)
    {
        if (s_Text.Get() == nullptr)
            s_Text = ostrel::New<GUIContent>();
        // After Temp("A") and then Temp("B") both returned pointers show "B"; use the first result
        // up before asking again.
        GUIContent* content = s_Text;
        content->m_Text = text;
        content->m_Tooltip = ostrel::NewString("");
        return content;
    }

    void GUIContent::ClearTempContents()
    {
        // With no Temp call so far there is nothing to clear, and no instance is made for it.
        if (GUIContent* content = s_Text.Get())
        {
            content->m_Text = nullptr;
            content->m_Tooltip = ostrel::NewString("");
            // The image goes too, so that no texture stays referenced between GUI passes.
            content->m_Image = nullptr;
        }
    }

    GUIContent* GUIContent::get_none()
    {
        // Callers such as GUILayout::BeginHorizontal compare against this object by address, so it
        // has to stay one and the same instance.
        if (s_None.Get() == nullptr)
            s_None = ostrel::New<GUIContent>();
        return s_None;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUIContent, System::Object, Serializable)
{
    OSTREL_FIELD(m_Text, Private)
    OSTREL_FIELD(m_Image, Private)
    OSTREL_FIELD(m_Tooltip, Private)
    OSTREL_FIELD(s_Text, Private)
    OSTREL_FIELD(s_None, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, LudexEngine::Texture*, System::String*))
    OSTREL_CTOR(void(LudexEngine::IMGUIModule::GUIContent*))
    OSTREL_METHODS(get_text, set_text, set_image, get_tooltip, set_tooltip, get_none)
    OSTREL_METHOD(Temp, Internal)
    OSTREL_METHOD(ClearTempContents, Internal)
}
// clang-format on
