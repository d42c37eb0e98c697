/*
 * Gives every file path a dense integer index and answers lookups in both directions. Paths are
 * kept in index order, while a second vector holds the same indices sorted by lower-cased path for
 * binary search. A new path adds one element to both and one slot to the base class's tables, so
 * an index is good for all of them. The free functions at the end create, configure and tear down
 * the global manager.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"

#include <algorithm>

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Orders a stored path against a lower-cased key as their lower-cased bytes compare.
    bool LowerLess(const core::string& path, std::string_view key)
    {
        const size_t n = std::min(path.size(), key.size());
        for (size_t i = 0; i < n; ++i)
        {
            // Compared as unsigned, so bytes of 128 and above sort after ASCII whether or not char
            // is signed. The key must already be lower-cased.
            const unsigned char a = static_cast<unsigned char>(ToLowerASCII(path[i]));
            const unsigned char b = static_cast<unsigned char>(key[i]);
            if (a != b)
                return a < b;
        }
        // With an equal prefix the shorter one sorts first: "data" comes before "data/a".
        return path.size() < key.size();
    }

    bool LowerEqual(const core::string& path, std::string_view key)
    {
        if (path.size() != key.size())
            return false;
        for (size_t i = 0; i < key.size(); ++i)
            if (ToLowerASCII(path[i]) != key[i])
                return false;
        return true;
    }
}

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label) : PersistentManager(label)
{
    // As many as the stream slots are grown for at once.
    m_ByKey.reserve(8);
    m_Paths.reserve(8);
}

PathNamePersistentManager::~PathNamePersistentManager() = default;

int32_t PathNamePersistentManager::RegisterFileReference(const ExternalReference& reference, int32_t options)
{
    return PathToFileIndex(reference.pathName, (options & 1) != 0);
}

int32_t PathNamePersistentManager::PathToFileIndex(const core::string& path, bool create)
{
    Mutex::AutoLock lock(GetMainMutex());
    // Looked up lower-cased on the stack when it fits: a known path costs no allocation.
    char lowered[256];
    core::string longKey;
    std::string_view key;
    // 255 characters still fit the buffer and 256 go to longKey. No terminator is stored, because
    // the view carries its length.
    if (path.size() < sizeof(lowered))
    {
        for (size_t i = 0; i < path.size(); ++i)
            lowered[i] = ToLowerASCII(path[i]);
        key = std::string_view(lowered, path.size());
    }
    else
    {
        longKey = path;
        for (char& c : longKey)
            c = ToLowerASCII(c);
        key = longKey.view();
    }
    auto it = std::lower_bound(m_ByKey.begin(), m_ByKey.end(), key, [this](int32_t index, std::string_view k) {
        return LowerLess(m_Paths[size_t(index)], k);
    });
    // lower_bound stops at the first path not less than the key, so a match can only be here;
    // otherwise this is where the new index belongs.
    if (it != m_ByKey.end() && LowerEqual(m_Paths[size_t(*it)], key))
        return *it;
    if (!create)
        return -1;
    const int32_t index = int32_t(m_Paths.size());
    // The path keeps its original case. Growing m_Paths leaves the iterator into m_ByKey valid for
    // the insert that follows.
    m_Paths.push_back(path);
    m_ByKey.insert(it, index);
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
    // A manager that is already set stays in place; the conversions are registered either way.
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
    // Deleted while still the global one, since its destructor closes the open files; the
    // conversions go last.
    delete GetPersistentManagerPtr();
    SetPersistentManager(nullptr);
    ClearConversions();
}
