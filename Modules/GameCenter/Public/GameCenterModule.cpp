/*
 * Keeps one pointer to the current focus object, which is never null, so the getter can
 * dereference it without a check.
 */
#include "Modules/GameCenter/Public/GameCenterModule.h"

namespace GameCenter
{
    namespace
    {
        // Keeps the focus where it is.
        class NullApplicationFocus : public IApplicationFocus
        {
        public:
            void SetFocused(bool) override {}
        };

        NullApplicationFocus s_NullApplicationFocus;
        // Borrowed, never deleted here: an installed object must stay alive until another replaces
        // it.
        IApplicationFocus* g_ApplicationFocus = &s_NullApplicationFocus;
    }

    IApplicationFocus& GetApplicationFocus()
    {
        return *g_ApplicationFocus;
    }

    void SetApplicationFocus(IApplicationFocus* focus)
    {
        g_ApplicationFocus = focus != nullptr ? focus : &s_NullApplicationFocus;
    }
}
