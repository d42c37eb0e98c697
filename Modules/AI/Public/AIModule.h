// The navigation module as code outside it sees it. Scripts drive navigation through the module's own
// bindings, so outside code only asks whether the module is there. The module installs its object
// when it initialises; until then (and after its clean-up) the getter answers a do-nothing object.
#pragma once

class INavigation
{
public:
    INavigation() = default;
    INavigation(const INavigation&) = delete;
    INavigation& operator=(const INavigation&) = delete;
    virtual ~INavigation() {}

    // False for the do-nothing object that stands in while the module is absent.
    virtual bool IsRegistered() const = 0;
};

INavigation& GetAIModule();
// Installs the module's object; null puts the do-nothing one back.
void SetAIModule(INavigation* module);
