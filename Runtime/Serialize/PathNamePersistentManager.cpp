#include "Runtime/Serialize/PathNamePersistentManager.h"

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    core::string LowerASCII(const core::string& path)
    {
        core::string key = path;
        for (char& c : key)
            c = ToLowerASCII(c);
        return key;
    }
}

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label) : PersistentManager(label) {}

PathNamePersistentManager::~PathNamePersistentManager() = default;

int32_t PathNamePersistentManager::RegisterFileReference(const ExternalReference& reference, int32_t options)
{
    return PathToFileIndex(reference.pathName, (options & 1) != 0);
}

int32_t PathNamePersistentManager::PathToFileIndex(const core::string& path, bool create)
{
    Mutex::AutoLock lock(GetMainMutex());
    // Looked up lower-cased on the stack: a known path costs no allocation.
    char lowered[256];
    const bool onStack = path.size() < sizeof(lowered);
    if (onStack)
        for (size_t i = 0; i < path.size(); ++i)
            lowered[i] = ToLowerASCII(path[i]);
    const core::string key = onStack ? core::string() : LowerASCII(path);
    auto it = m_PathToIndex.find(onStack ? std::string_view(lowered, path.size()) : key.view());
    if (it != m_PathToIndex.end())
        return it->second;
    if (!create)
        return -1;
    const int32_t index = int32_t(m_Paths.size());
    m_PathToIndex.emplace(onStack ? core::string(lowered, path.size(), path.get_memory_label()) : key, index);
    m_Paths.push_back(path);
    AddStreamSlot();
    return index;
}

core::string PathNamePersistentManager::FileIndexToPath(int32_t fileIndex) const
{
    return fileIndex >= 0 && size_t(fileIndex) < m_Paths.size() ? m_Paths[size_t(fileIndex)] : core::string();
}

ExternalReference PathNamePersistentManager::FileIndexToReference(int32_t fileIndex) const
{
    ExternalReference reference;
    reference.pathName = FileIndexToPath(fileIndex);
    return reference;
}

void InitPersistentManager()
{
    if (!GetPersistentManagerPtr())
        SetPersistentManager(new PathNamePersistentManager(kMemSerialization));
    RegisterStandardConversions();
}

void RegisterBuiltinResourceRedirects(const core::string& dataFolder)
{
    PersistentManager& manager = GetPersistentManager();
    core::string folder = dataFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    manager.SetPathRedirect("library/ludex default resources", folder + "Data/ludex default resources");
    manager.SetPathRedirect("resources/ludex_builtin_extra", "Resources/ludex_builtin_extra");
}

void CleanupPersistentManager()
{
    delete GetPersistentManagerPtr();
    SetPersistentManager(nullptr);
}
