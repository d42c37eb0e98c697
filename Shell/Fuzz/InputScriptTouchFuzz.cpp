// Input scripts from arbitrary bytes, run for a few frames against the touch pool.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

#include "Shell/Fuzz/InputScriptTouchFuzzDriver.h"

namespace
{
    int Quiet(int, const char*, va_list)
    {
        // Drops the engine's console output, which would otherwise be printed for input after
        // input.
        return 0;
    }

    bool Start()
    {
        // The core and the types come first because Object::Produce below needs a running object
        // model, and the manager context must exist before the input manager is put into it.
        fuzz_engine::StartCore();
        fuzz_engine::RegisterTypes();
        fuzz_engine::StartMessageHandler();
        InitializeManagerContext();
        InputManager* input = static_cast<InputManager*>(
            Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kInputManager, input);
        // Twice the driver's window of 375 by 667 points: 2 * 375 = 750 and 2 * 667 = 1334.
        GetScreenManagerIPhone().ReportScreenSize(750, 1334, 1);
        SetConsoleHook(&Quiet);
        plat::SetOutputHook([](plat::OutputStream, const char*, void*) { return true; }, nullptr);
        return true;
    }
}

LUDEX_FUZZ_SEEDS(input_touch_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A function static, so the engine starts once and is shared by all inputs.
    static bool started = Start();
    (void)started;
    if (const char* failure = input_touch_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "input script touch check failed: %s\n", failure);
        // Aborting is how libFuzzer learns that the input failed.
        std::abort();
    }
    return 0;
}
