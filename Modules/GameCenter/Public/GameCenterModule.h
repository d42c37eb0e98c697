// What the player hands the game services module: the engine's focus, which screens of the services
// take while they are up. Until the player installs its object a do-nothing one stands in, which
// keeps the focus where it is.
#pragma once

namespace GameCenter
{
    class IApplicationFocus
    {
    public:
        IApplicationFocus() = default;
        IApplicationFocus(const IApplicationFocus&) = delete;
        IApplicationFocus& operator=(const IApplicationFocus&) = delete;

        virtual void SetFocused(bool focused) = 0;

    protected:
        // Focus objects are static objects: nothing is destroyed through the interface.
        ~IApplicationFocus() = default;
    };

    IApplicationFocus& GetApplicationFocus();
    // Installs the player's focus; null puts the do-nothing one back.
    void SetApplicationFocus(IApplicationFocus* focus);
}
