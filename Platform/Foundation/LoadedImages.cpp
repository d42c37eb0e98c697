/*
 * Lists the files mapped into the process by walking the dynamic linker's entries, with the
 * executable first. Asking for the count takes a fresh listing, and names are then read by index
 * from that same listing, so a caller should ask for the count first.
 */
#include "Platform/Foundation/LoadedImages.h"

#include <link.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace plat
{
    namespace
    {
        std::mutex s_ImagesMutex;
        std::vector<std::string> s_Images;

        int AddLoadedImage(dl_phdr_info* info, size_t, void* images)
        {
            auto& list = *static_cast<std::vector<std::string>*>(images);
            // The executable comes first, without a name; entries without a file are skipped.
            if (list.empty())
                list.push_back(GetMainBundleExecutablePath());
            else if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                list.push_back(info->dlpi_name);
            // Zero tells dl_iterate_phdr to go on; another value would end the walk.
            return 0;
        }

        // The list as it is now; names stay valid until the next listing.
        std::vector<std::string>& ListLoadedImages()
        {
            std::vector<std::string> images;
            dl_iterate_phdr(&AddLoadedImage, &images);
            s_Images.swap(images);
            return s_Images;
        }
    }

    uint32_t GetLoadedImageCount()
    {
        std::lock_guard<std::mutex> lock(s_ImagesMutex);
        return uint32_t(ListLoadedImages().size());
    }

    const char* GetLoadedImageName(uint32_t index)
    {
        std::lock_guard<std::mutex> lock(s_ImagesMutex);
        // Lists only when nothing is stored, so that indexes keep matching the last count.
        if (s_Images.empty())
            ListLoadedImages();
        return index < s_Images.size() ? s_Images[index].c_str() : nullptr;
    }

    std::string GetMainBundleExecutablePath()
    {
        char path[4096];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        // readlink adds no terminator, so the length bounds the string. Failure gives an empty
        // path.
        return length > 0 ? std::string(path, size_t(length)) : std::string();
    }
}
