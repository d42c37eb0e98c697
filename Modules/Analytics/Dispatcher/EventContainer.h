// Event containers: one batch of event texts of one session and one upload format, filled in memory
// and archived as a folder of small text files under "ArchivedEvents":
//   "s" session text, "g" format prefix, "e" event lines, "c" event count, "p" events already sent,
//   "d" (empty) sent or discarded: such a folder is deleted, never sent.
// Folder names are "%llu.%08x": the container id (created second * 100000 + counter) and the
// xxHash32 of the session text.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/String.h"

class DispatchEventData;

struct ContainerRecord
{
    core::string sessionLine;
    core::string prefixLine;
    std::vector<core::string> events;
    std::vector<uint32_t> flags;

    void Clear();
};

class EventContainer
{
public:
    EventContainer();

    void SetFolder(const core::string& folder) { m_Folder = folder; }
    const core::string& GetFolder() const { return m_Folder; }
    void Reset();
    void SetSession(const core::string& text);
    void SetFormatPrefix(const core::string& text);
    const core::string& GetSession() const;
    const core::string& GetFormatPrefix() const;
    bool AddEvent(const DispatchEventData& event);
    bool AddEvent(const core::string& text, uint32_t flags);
    // Writes the container's folder; false (flags kept) when nothing could be written.
    bool Archive();
    // Reads a container folder; buffer is the chunk used for the "e" file.
    bool Load(const core::string& name, char* buffer, size_t bufferSize);
    bool WriteProgress(const core::string& folderPath) const;
    bool WriteCount(const core::string& folderPath) const;
    void ReadProgress(const core::string& folderPath);
    uint32_t GetSessionHash() const;

    const core::string& GetName() const { return m_Name; }
    const ContainerRecord& GetRecord() const { return m_Record; }
    size_t GetEventCount() const { return m_Record.events.size(); }
    uint64_t GetId() const { return m_Id; }
    uint32_t GetCreatedSecond() const { return m_CreatedSecond; }
    uint16_t GetCounter() const { return m_Counter; }

    bool inUse = false;
    bool dirty = false;
    bool headerDirty = false;
    bool retained = false;
    uint64_t dispatchedCount = 0;

private:
    void AssignId();
    void ParseLine(const char* line, size_t length);

    core::string m_Folder;
    core::string m_Name;
    core::string m_FormatPrefix;
    core::string m_Session;
    ContainerRecord m_Record;
    uint64_t m_Id = 0;
    uint32_t m_CreatedSecond = 0;
    uint16_t m_Counter = 0;
};

// A list of archived container names; sorted only after it was refilled.
struct ContainerNameList
{
    std::vector<core::string> names;
    bool needsSorting = false;
};

core::string JoinContainerPath(const core::string& folder, const core::string& name);
bool WriteContainerFile(const core::string& folderPath, const char* file, const core::string& text);
bool ReadContainerFile(const core::string& folderPath, const char* file, core::string& out);
bool MarkContainerDispatched(const core::string& archive, const core::string& name);
bool IsContainerMarked(const core::string& archive, const core::string& name);
// Marks the container, then deletes its folder.
void DeleteContainer(const core::string& archive, const core::string& name);
void ParseContainerId(const core::string& name, uint32_t& createdSecond, uint16_t& counter);
uint32_t GetContainerSessionHash(const core::string& name);
uint64_t ContainerSortKey(const core::string& name);
// Ascending sort keys, one name per key.
void SortContainerNames(ContainerNameList& list);
// The folder names under the archive, sorted.
void ListArchivedContainers(const core::string& archive, ContainerNameList& list);
uint32_t SessionTextHash(const core::string& text);
// The next id counter value (process-wide; tests set it).
void SetContainerIdCounter(uint16_t counter);
