/*
 * Reads and sets the GUI clipping state by forwarding to native internal calls, and keeps no state
 * of its own. Structures cross by address: inputs point at the by-value parameter, results are
 * written into a zeroed local that is then returned.
 */
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_ClipUnclip, LudexEngine_GUIClip, Unclip_Vector2_Injected)
        LUDEX_ICALL_STUB(s_ClipGetMatrix, LudexEngine_GUIClip, GetMatrix_Injected)
        LUDEX_ICALL_STUB(s_ClipSetMatrix, LudexEngine_GUIClip, SetMatrix_Injected)
        LUDEX_ICALL_STUB(s_ClipGetVisibleRect, LudexEngine_GUIClip, get_visibleRect_Injected)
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
        // The address of the input goes first and that of the result second; both point at a
        // Vector2, so the types do not reveal a swap.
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
