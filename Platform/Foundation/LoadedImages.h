// A stand-in for the platform loader's image list and the main bundle's executable: the images
// (the executable, then the libraries) loaded into the process, in the loader's order.
#pragma once

#include <cstdint>
#include <string>

namespace plat
{
    uint32_t GetLoadedImageCount();
    // The path of image i; null past the count. Image 0 is the executable.
    const char* GetLoadedImageName(uint32_t index);
    // The main bundle's executable path (empty when it cannot be found).
    std::string GetMainBundleExecutablePath();
}
