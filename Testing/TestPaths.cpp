/*
 * Joins a root and a relative path, keeping one copy of each result for the process.
 */
#include "Testing/TestPaths.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
    const char* Interned(const char* root, const char* relative)
    {
        static std::mutex mutex;
        static std::unordered_map<std::string, std::string> paths;
        std::string path = std::string(root) + "/" + relative;
        const std::lock_guard<std::mutex> lock(mutex);
        // A repeated path finds its first entry, and rehashing does not move entries, so earlier
        // pointers hold.
        return paths.try_emplace(path, path).first->second.c_str();
    }
}

const char* LudexTestBuildPath(const char* relative)
{
    return Interned(LUDEX_TEST_BUILD_ROOT, relative);
}

const char* LudexTestSourcePath(const char* relative)
{
    return Interned(LUDEX_TEST_SOURCE_ROOT, relative);
}
