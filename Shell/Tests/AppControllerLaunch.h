// A plain application controller made and launched as the process entry does, and its end.
#pragma once

#include "Platform/UIKit/Application.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Shell/LudexAppController.h"
#include "Testing/LogCapture.h"

inline void LaunchAppController(LudexAppController*& controller, plat::Application*& application)
{
    controller = LUDEX_NEW(LudexAppController, kMemBootstrap)();
    controller->init();
    application = plat::Application::Create(controller);
    LogCapture quiet;
    application->Launch(plat::Dictionary());
}

inline void EndAppController(LudexAppController*& controller, plat::Application*& application)
{
    plat::Application::Destroy();
    application = nullptr;
    LUDEX_DELETE(controller, kMemBootstrap);
    controller = nullptr;
}
