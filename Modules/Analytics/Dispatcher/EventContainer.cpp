/*
 * Collects event texts for one session in memory, writes them to a folder of small files and reads
 * such a folder back. Adding events, or setting the session or format prefix, only changes memory
 * and raises dirty flags; Archive then names the folder, writes it and clears the flags. Load
 * takes the id from the folder name and rebuilds the events from the "e" lines, which repeat the
 * session and prefix that the "s" and "g" files hold. The free functions work on names and paths
 * alone, so archived folders can be listed, sorted, marked and deleted without loading them. New
 * ids draw on a counter shared by the whole process.
 */
#include "Modules/Analytics/Dispatcher/EventContainer.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/Dispatcher/DispatchEventData.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
    // The hash made with this seed becomes part of folder names on disk. Another seed would give
    // stored sessions hashes that no longer match the names they were archived under.
    constexpr uint32_t kSessionHashSeed = 0x8f37154b;
    constexpr uint32_t kBackupExclusionFlags = 2 | 8;
    uint16_t s_ContainerIdCounter = 0;

    // Leading blanks, then decimal digits; a leading '-' reads as 0.
    uint64_t LeadingDecimal(const char* text)
    {
        while (*text == ' ' || (*text >= 9 && *text <= 13))
            ++text;
        if (*text == '-')
            return 0;
        if (*text == '+')
            ++text;
        uint64_t value = 0;
        for (; *text >= '0' && *text <= '9'; ++text)
            value = value * 10 + uint64_t(*text - '0');
        return value;
    }

    // Opens for reading and writing without truncation, creating the file; writes start at 0.
    bool OpenContainerFileForWrite(const core::string& folderPath, const char* file, File& out)
    {
        const core::string path = JoinContainerPath(folderPath, core::string(file));
        if (IsDirectoryCreated(path.c_str()))
            return false;
        // An existing file is kept as it is; creation is tried only when there is none.
        if (!IsFileCreated(path.c_str()) && !CreateAsFileIfNotExists(path.c_str()))
            return false;
        SetFileFlags(path.c_str(), kBackupExclusionFlags, kBackupExclusionFlags);
        return out.Open(path.c_str(), kReadWritePermission);
    }

    void AppendLine(core::string& text, const char* tag, const core::string& line)
    {
        text.append(tag, std::strlen(tag));
        text.append(line.c_str(), line.size());
        text.append("\n", 1);
    }
}

void ContainerRecord::Clear()
{
    sessionLine.clear();
    prefixLine.clear();
    events.clear();
    flags.clear();
}

EventContainer::EventContainer() : m_Folder(kMemCloudService), m_Name(kMemCloudService) {}

// m_Folder is kept, so the container can be filled again for the same archive. The zero id and the
// empty name make the next AddEvent or Archive assign new ones.
void EventContainer::Reset()
{
    m_Name.clear();
    m_FormatPrefix.clear();
    m_Session.clear();
    m_Record.Clear();
    m_Id = 0;
    m_CreatedSecond = 0;
    m_Counter = 0;
    dispatchedCount = 0;
    inUse = dirty = headerDirty = retained = false;
}

// The session is kept twice: m_Session goes to the "s" file, the record's line into "e" behind
// "(s)|". Either file alone can therefore restore it after Load.
void EventContainer::SetSession(const core::string& text)
{
    m_Session = text;
    m_Record.sessionLine = text;
    headerDirty = true;
}

void EventContainer::SetFormatPrefix(const core::string& text)
{
    m_FormatPrefix = text;
    m_Record.prefixLine = text;
    headerDirty = true;
}

// Falls back to the line parsed from "e" when the "s" file gave nothing.
const core::string& EventContainer::GetSession() const
{
    return m_Session.empty() ? m_Record.sessionLine : m_Session;
}

const core::string& EventContainer::GetFormatPrefix() const
{
    return m_FormatPrefix.empty() ? m_Record.prefixLine : m_FormatPrefix;
}

uint32_t EventContainer::GetSessionHash() const
{
    return SessionTextHash(GetSession());
}

// A 16-bit counter ends at 65535, below the factor 100000, so it never spills into the seconds and
// the id splits back exactly. Second 1700000000 with counter 42 gives 170000000000042; dividing by
// 100000 returns 1700000000, the remainder is 42.
void EventContainer::AssignId()
{
    m_CreatedSecond = uint32_t(EpochMilliseconds() / 1000);
    m_Counter = s_ContainerIdCounter++;
    m_Id = uint64_t(m_CreatedSecond) * 100000 + m_Counter;
}

bool EventContainer::AddEvent(const DispatchEventData& event)
{
    return AddEvent(event.json, event.flags);
}

// events and flags are parallel arrays: Archive reads both with the same index, so they must grow
// together. Id 0 means that none is assigned yet; the first event of a new container sets the
// creation second.
bool EventContainer::AddEvent(const core::string& text, uint32_t flags)
{
    m_Record.events.push_back(text);
    m_Record.flags.push_back(flags);
    if (m_Id == 0)
        AssignId();
    dirty = true;
    return true;
}

bool EventContainer::WriteProgress(const core::string& folderPath) const
{
    return WriteContainerFile(folderPath, "p", FormatString("%lu", (unsigned long)dispatchedCount));
}

// Load does not read this number back; it counts the events it parses from "e".
bool EventContainer::WriteCount(const core::string& folderPath) const
{
    return WriteContainerFile(folderPath, "c", FormatString("%lu", (unsigned long)m_Record.events.size()));
}

void EventContainer::ReadProgress(const core::string& folderPath)
{
    core::string text;
    dispatchedCount = 0;
    // Archive writes no "p" file while nothing has been sent, so a missing one means 0.
    if (!ReadContainerFile(folderPath, "p", text))
        return;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // A negative or over-range count (a damaged file) reads as 0: taken as unsigned it would mark
    // every event as sent and the container would be deleted unsent.
    dispatchedCount = value > 0 && value <= 0x7fffffff ? uint64_t(value) : 0;
}

bool EventContainer::Archive()
{
    // The name is made once and then kept, also when it came from Load, so later calls write to
    // the same folder. A session set after that changes the files but not the hash in the name.
    if (m_Name.empty())
    {
        if (m_Id == 0)
            AssignId();
        m_Name = FormatString("%llu.%08x", (unsigned long long)m_Id, GetSessionHash());
    }
    const core::string folderPath = JoinContainerPath(m_Folder, m_Name);
    if (!IsDirectoryCreated(folderPath.c_str()) && !CreateDirectoryRecursive(folderPath.c_str(), false))
        return false;
    bool headerOk = true;
    if (headerDirty)
    {
        headerOk = WriteContainerFile(folderPath, "s", m_Session);
        if (!m_FormatPrefix.empty())
            WriteContainerFile(folderPath, "g", m_FormatPrefix);
    }
    if (dispatchedCount != 0)
        WriteProgress(folderPath);
    WriteCount(folderPath);
    core::string lines(kMemCloudService);
    if (!m_Record.sessionLine.empty())
        AppendLine(lines, "(s)|", m_Record.sessionLine);
    if (!m_Record.prefixLine.empty())
        AppendLine(lines, "(g)|", m_Record.prefixLine);
    for (size_t i = 0; i < m_Record.events.size(); ++i)
    {
        // A text that is empty or begins with '(' gets its flags written even when 0, so that it
        // reads back as the same event.
        const core::string& text = m_Record.events[i];
        // An event "(a)" with flags 0 is written as "(0)(a)". ParseLine takes the first group as
        // flags and returns "(a)"; written bare, an empty text would be a blank line, which
        // ParseLine skips.
        if (m_Record.flags[i] != 0 || text.empty() || text[0] == '(')
            lines += FormatString("(%u)", m_Record.flags[i]);
        lines.append(m_Record.events[i].c_str(), m_Record.events[i].size());
        lines.append("\n", 1);
    }
    File file;
    bool eventsOk = OpenContainerFileForWrite(folderPath, "e", file);
    if (eventsOk)
    {
        // With no events this counts as not written, even though the session and prefix lines may
        // have gone out; the result then rests on headerOk.
        eventsOk = file.Write(lines.c_str(), lines.size()) == lines.size() && !m_Record.events.empty();
        file.Close();
    }
    if (!headerOk && !eventsOk)
        return false;
    dirty = headerDirty = false;
    return true;
}

// Takes one line of "e" without its newline. The tagged session and prefix lines must be tested
// before the flags, because they also start with '('. Event lines go through AddEvent, which would
// assign an id if Load had not set one.
void EventContainer::ParseLine(const char* line, size_t length)
{
    if (length == 0)
        return;
    const std::string_view text(line, length);
    if (text.starts_with("(s)|"))
    {
        m_Record.sessionLine = core::string(text.substr(4));
        return;
    }
    if (text.starts_with("(g)|"))
    {
        m_Record.prefixLine = core::string(text.substr(4));
        return;
    }
    const size_t close = text.find(')');
    // "(" and decimal digits read as "%u" reads them (blanks and a sign before them allowed, a
    // minus negating, wrapping as an unsigned 32-bit number); the ')' need not follow the digits.
    if (text[0] == '(' && close != std::string_view::npos)
    {
        size_t at = 1;
        while (at < close && (text[at] == ' ' || (text[at] >= 9 && text[at] <= 13)))
            ++at;
        const bool negative = at < close && text[at] == '-';
        if (at < close && (text[at] == '+' || text[at] == '-'))
            ++at;
        uint32_t flags = 0;
        const size_t digits = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            flags = flags * 10 + uint32_t(text[at] - '0');
        if (at > digits)
        {
            AddEvent(core::string(text.substr(close + 1)), negative ? 0u - flags : flags);
            return;
        }
    }
    AddEvent(core::string(text), 0);
}

// Meant for a container that has been Reset: a missing "s" or "g" file leaves the earlier member
// value in place, and the record is cleared only once a non-empty "e" file has been opened.
// Without a buffer the events are skipped and success depends on the session file.
bool EventContainer::Load(const core::string& name, char* buffer, size_t bufferSize)
{
    const core::string folderPath = JoinContainerPath(m_Folder, name);
    const uint64_t id = LeadingDecimal(name.c_str());
    m_CreatedSecond = uint32_t(id / 100000);
    m_Counter = uint16_t(id % 100000);
    m_Name = name;
    // Set first: the events read below keep the id the name carries.
    m_Id = id;
    bool eventsOk = false;
    File file;
    const core::string eventsPath = JoinContainerPath(folderPath, core::string("e"));
    if (buffer != nullptr && bufferSize != 0 && file.Open(eventsPath.c_str(), kReadPermission))
    {
        const uint64_t length = file.GetFileLength();
        if (length != 0)
        {
            m_Record.Clear();
            // Holds the part of a line that runs past the end of a chunk. With a 4-byte buffer,
            // "ab\ncd\n" arrives as "ab\nc" and "d\n": "ab" is parsed, "c" waits here, and the
            // next chunk completes "cd".
            std::string carry;
            uint64_t position = 0;
            eventsOk = true;
            while (position < length)
            {
                const uint64_t want = std::min<uint64_t>(bufferSize, length - position);
                const uint64_t got = file.Read(position, buffer, want);
                // A read that yields nothing before the known length ends the loop, which could
                // otherwise never finish. Events parsed so far stay in the record.
                if (got == 0)
                {
                    eventsOk = false;
                    break;
                }
                position += got;
                size_t start = 0;
                for (size_t i = 0; i < got; ++i)
                {
                    if (buffer[i] != '\n')
                        continue;
                    carry.append(buffer + start, i - start);
                    ParseLine(carry.data(), carry.size());
                    carry.clear();
                    start = i + 1;
                }
                // What remains here after the last chunk is not parsed, so text without a closing
                // newline does not become an event.
                carry.append(buffer + start, got - start);
            }
        }
        file.Close();
    }
    const bool sessionOk = ReadContainerFile(folderPath, "s", m_Session);
    ReadContainerFile(folderPath, "g", m_FormatPrefix);
    ReadProgress(folderPath);
    // Either the session file or the events are enough for a usable container.
    if (!sessionOk && !eventsOk)
        return false;
    // AddEvent raised dirty for each line read, yet memory now matches the folder, so nothing
    // needs writing.
    dirty = headerDirty = false;
    return true;
}

// Leaves exactly one slash at the seam: "a/b//" and "/c" give "a/b/c". An empty name gives the
// folder with a trailing slash.
core::string JoinContainerPath(const core::string& folder, const core::string& name)
{
    size_t end = folder.size();
    while (end > 0 && folder[end - 1] == '/')
        --end;
    core::string path(folder.c_str(), end);
    size_t skip = 0;
    while (skip < name.size() && name[skip] == '/')
        ++skip;
    path.append("/", 1);
    path.append(name.c_str() + skip, name.size() - skip);
    return path;
}

bool WriteContainerFile(const core::string& folderPath, const char* file, const core::string& text)
{
    File out;
    if (!OpenContainerFileForWrite(folderPath, file, out))
        return false;
    const bool written = out.Write(text.c_str(), text.size()) == text.size();
    // Close comes first in the expression so that it runs even after a short write; a failure of
    // either one makes the result false.
    return out.Close() && written;
}

// An empty file counts as a failure, just like a missing one. The text is read into a local string
// first, so out changes only after a complete read.
bool ReadContainerFile(const core::string& folderPath, const char* file, core::string& out)
{
    const core::string path = JoinContainerPath(folderPath, core::string(file));
    File in;
    if (!in.Open(path.c_str(), kReadPermission))
        return false;
    const uint64_t length = in.GetFileLength();
    bool ok = false;
    if (length != 0)
    {
        core::string text(kMemCloudService);
        text.resize(size_t(length));
        ok = in.Read(0, text.data(), length) == length;
        if (ok)
            out = text;
    }
    in.Close();
    return ok;
}

// The mark is the mere existence of "d"; opening creates it and nothing is written.
bool MarkContainerDispatched(const core::string& archive, const core::string& name)
{
    File file;
    if (!OpenContainerFileForWrite(JoinContainerPath(archive, name), "d", file))
        return false;
    return file.Close();
}

bool IsContainerMarked(const core::string& archive, const core::string& name)
{
    return IsFileCreated(JoinContainerPath(JoinContainerPath(archive, name), core::string("d")).c_str());
}

void DeleteContainer(const core::string& archive, const core::string& name)
{
    // An empty name would join to the archive folder itself, and the whole archive would be passed
    // to the delete below.
    if (name.empty())
        return;
    // Marked first: if the delete fails and the folder stays, IsContainerMarked can still tell
    // that it must not be sent.
    MarkContainerDispatched(archive, name);
    DeleteFileOrDirectory(JoinContainerPath(archive, name).c_str(), true);
}

void ParseContainerId(const core::string& name, uint32_t& createdSecond, uint16_t& counter)
{
    const uint64_t id = LeadingDecimal(name.c_str());
    createdSecond = uint32_t(id / 100000);
    counter = uint16_t(id % 100000);
}

// Reads the hexadecimal part behind the first dot: "170000000000042.0000abcd" gives 0xabcd. A name
// without a dot gives 0, which a real hash could also be.
uint32_t GetContainerSessionHash(const core::string& name)
{
    const char* dot = std::strchr(name.c_str(), '.');
    return dot != nullptr ? uint32_t(std::strtoul(dot + 1, nullptr, 16)) : 0;
}

// Accepts a path or a bare name and uses the id as the key, so ascending keys mean oldest second
// first, then the counter. Names that do not start with a digit share key 0.
uint64_t ContainerSortKey(const core::string& name)
{
    const core::string stem = StripPathExtension(GetLastPathComponent(name.view()).view());
    if (stem.empty() || stem[0] < '0' || stem[0] > '9')
        return 0;
    return LeadingDecimal(stem.c_str());
}

void SortContainerNames(ContainerNameList& list)
{
    if (!list.needsSorting)
        return;
    list.needsSorting = false;
    std::vector<std::pair<uint64_t, core::string>> keyed;
    keyed.reserve(list.names.size());
    for (const core::string& name : list.names)
        keyed.emplace_back(ContainerSortKey(name), name);
    // Stability decides which duplicate survives: of names with equal keys, the one listed first
    // is kept. Keys 7, 5, 7 end as 5 and the first 7.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.names.clear();
    for (size_t i = 0; i < keyed.size(); ++i)
    {
        if (i == 0 || keyed[i].first != keyed[i - 1].first)
            list.names.push_back(keyed[i].second);
    }
}

void ListArchivedContainers(const core::string& archive, ContainerNameList& list)
{
    list.names.clear();
    FolderContents contents;
    GetFolderContentsAtPath(archive.c_str(), contents);
    for (const core::string& entry : contents)
        list.names.push_back(GetLastPathComponent(entry.view()));
    // SortContainerNames returns at once unless this is set, so whoever refills the list must
    // raise it.
    list.needsSorting = true;
    SortContainerNames(list);
}

uint32_t SessionTextHash(const core::string& text)
{
    return XXH32(text.c_str(), text.size(), kSessionHashSeed);
}

// The value given is used by the next id itself, since AssignId increments after reading.
void SetContainerIdCounter(uint16_t counter)
{
    s_ContainerIdCounter = counter;
}
