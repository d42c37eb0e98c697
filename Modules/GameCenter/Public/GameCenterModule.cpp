#include "Modules/GameCenter/Public/GameCenterModule.h"

namespace GameCenter
{
    namespace
    {
        void KeepFocus(bool) {}

        ApplicationFocusFunction g_FocusFunction = &KeepFocus;
    }

    void SetApplicationFocusFunction(ApplicationFocusFunction function)
    {
        g_FocusFunction = function != nullptr ? function : &KeepFocus;
    }

    void SetApplicationFocus(bool focused)
    {
        g_FocusFunction(focused);
    }
}
