#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        OSTREL_ICALL(s_ClipUnclip,
            "LudexEngine.GUIClip::Unclip_Vector2_Injected(LudexEngine.Vector2&,LudexEngine.Vector2&)",
            void(const Vector2*, Vector2*))
        OSTREL_ICALL(s_ClipGetMatrix, "LudexEngine.GUIClip::GetMatrix_Injected(LudexEngine.Matrix4x4&)",
            void(Matrix4x4*))
        OSTREL_ICALL(s_ClipSetMatrix, "LudexEngine.GUIClip::SetMatrix_Injected(LudexEngine.Matrix4x4&)",
            void(const Matrix4x4*))
        OSTREL_ICALL(s_ClipGetVisibleRect, "LudexEngine.GUIClip::get_visibleRect_Injected(LudexEngine.Rect&)",
            void(Rect*))
    }

    Rect GUIClip::get_visibleRect()
    {
        Rect visible{};
        s_ClipGetVisibleRect(&visible);
        return visible;
    }

    Vector2 GUIClip::Unclip(Vector2 position)
    {
        Vector2 unclipped{};
        s_ClipUnclip(&position, &unclipped);
        return unclipped;
    }

    Matrix4x4 GUIClip::GetMatrix()
    {
        Matrix4x4 m{};
        s_ClipGetMatrix(&m);
        return m;
    }

    void GUIClip::SetMatrix(Matrix4x4 m)
    {
        s_ClipSetMatrix(&m);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUIClip, System::Object)
{
    OSTREL_METHODS(get_visibleRect, Unclip, GetMatrix, SetMatrix)
}
// clang-format on
