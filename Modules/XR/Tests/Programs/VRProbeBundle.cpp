// Writes the game's bundle with the build settings' list of VR devices set from the command line
// (comma-separated), for the VR test player.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    std::vector<core::string> s_Devices;

    // GameBundle::Write takes this as a callback, so the list reaches it through s_Devices and not
    // as an argument. Each BuildSettings object found gets the same list.
    void SetVRDevices(PlayerDataBuilder&, MonoManager&)
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<BuildSettings>(), found);
        for (Object* object : found)
            static_cast<BuildSettings*>(object)->SetEnabledVRDevices(s_Devices);
    }
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fputs("usage: ludex-vr-probe-bundle DIR DEVICE[,DEVICE...]\n", stderr);
        return 1;
    }
    const std::string list = argv[2];
    for (size_t start = 0; start <= list.size();)
    {
        // Splits at commas and drops empty pieces: "a,,b" gives starts 0, 2 and 3, and only "a"
        // and "b" are kept. Without a further comma, end becomes the size, 4 here, so start moves
        // on to 5 and the loop stops.
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            s_Devices.emplace_back(list.substr(start, end - start).c_str());
        start = end + 1;
    }
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &SetVRDevices))
    {
        std::fprintf(stderr, "ludex-vr-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
