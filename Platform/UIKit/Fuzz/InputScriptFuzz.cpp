// Feeds arbitrary bytes to the player's input-script parser: it accepts or names the bad line,
// and every accepted command is one the application knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/UIKit/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::InputScript script;
    core::string error;
    const bool parsed = script.Parse(reinterpret_cast<const char*>(data), size, error);
    if (parsed != error.empty())
        std::abort();
    for (const plat::InputCommand& command : script.GetCommands())
    {
        if (command.type < plat::kInputQuit || command.type >= plat::kInputCommandTypeCount || command.seconds < 0 ||
            command.seconds > 1e7)
            std::abort();
        // Coordinates stay within a million pixels; touch IDs, drag frames and orientations are bounded.
        for (double value : command.values)
        {
            if (!(value >= -1e6 && value <= 1e6))
                std::abort();
        }
        if (command.finger < 0 || command.finger > 1000000)
            std::abort();
    }
    return 0;
}
