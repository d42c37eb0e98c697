// The downloaded remote configuration document: change detection by hash, its typed value tree,
// and the owners of its top-level sections, told on every accepted document.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/String.h"

class JSONRead;

struct RemoteConfigValue;
typedef std::map<std::string, RemoteConfigValue> RemoteConfigMap;

struct RemoteConfigValue
{
    enum Type : int32_t
    {
        kNull = 0,
        kInt32 = 1,
        kInt64 = 2,
        kUInt64 = 3,
        kDouble = 4,
        kBool = 5,
        kString = 6,
        kArray = 7,
        kMixedArray = 8,
        kObject = 9,
    };
    union Scalar
    {
        int32_t int32Value;
        int64_t int64Value;
        uint64_t uint64Value;
        double doubleValue;
        bool boolValue;
    };

    int32_t type = kNull;
    Scalar scalar{};
    core::string text;
    std::vector<RemoteConfigValue> elements;
    RemoteConfigMap members;
};

class RemoteConfigStore
{
public:
    // (section name, reader on the document, fromServer, present)
    typedef CallbackArray4<const char*, JSONRead&, bool, bool> SectionList;
    // (fromServer, changed, httpStatus)
    typedef CallbackArray3<bool, bool, int32_t> CompletedList;
    // Nodes below this depth are kept as null values: the tree is built recursively, and a hostile
    // document must not exhaust the worker thread's stack.
    static constexpr int kMaxDepth = 64;

    // One reference, held by the caller.
    static RemoteConfigStore* Create();
    void AddReference() { m_References.fetch_add(1); }
    // The last release frees the store.
    void Release();

    // The owners of a section, created empty on first use. Register and unregister with the
    // store's lock held (`GetLock`) once a document may arrive.
    SectionList& GetSectionList(const char* name);
    CallbackArray& GetBeforeFetch() { return m_BeforeFetch; }
    CompletedList& GetUpdateCompleted() { return m_UpdateCompleted; }
    // Guards the two lists above against their invocation.
    std::mutex& GetListsLock() { return m_ListsLock; }
    void InvokeBeforeFetch();

    // Accepts a text whose hash differs from the last one: rebuilds the tree and tells every
    // section. Always ends with the update-completed list. Answers whether it changed.
    bool UpdateDocument(const core::string& text, bool fromServer, bool readOk, int32_t httpStatus);
    // The next document counts as a change.
    void ClearHash();

    static const RemoteConfigValue* FindValue(const RemoteConfigMap& map, const char* name);
    // The members of the top-level member `name` when it is an object; read under `GetLock`.
    const RemoteConfigMap* FindSectionObject(const char* name) const;
    const RemoteConfigMap& GetValues() const { return m_Values; }
    std::mutex& GetLock() { return m_Lock; }
    bool IsFromServer() const { return m_FromServer.load(); }

    // Through Create and Release only.
    RemoteConfigStore() = default;
    ~RemoteConfigStore() = default;
    RemoteConfigStore(const RemoteConfigStore&) = delete;
    RemoteConfigStore& operator=(const RemoteConfigStore&) = delete;

private:
    void RebuildTree(const core::string& text, bool fromServer);

    std::map<std::string, std::unique_ptr<SectionList>> m_Sections;
    CallbackArray m_BeforeFetch;
    CompletedList m_UpdateCompleted;
    uint64_t m_DocumentHash[2] = {0, 0};
    RemoteConfigMap m_Values;
    std::atomic<int32_t> m_References{1};
    std::mutex m_Lock;
    std::mutex m_ListsLock;
    std::atomic<bool> m_FromServer{false};
};
