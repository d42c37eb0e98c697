/*
 * Tests the in-memory file system by calling it directly, so no handler has to be mounted. Tests
 * bind path entries to the fixture's file system, work on nodes through them, and check what later
 * reads, listings and the entry's error field give back. Two tests build the file data objects by
 * themselves to reach block allocation, growth and ownership. The last one runs a seeded sequence
 * against a std::map that holds the expected contents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

namespace
{
    // GoogleTest constructs a new fixture for each test, so m_Fs starts empty and no test sees
    // another's files.
    class MemoryFileSystemTests : public testing::Test
    {
    protected:
        MemoryFileSystem m_Fs{"mem:/"};

        // InitEntry ties the entry to m_Fs itself, with no search among mounted handlers. The node
        // need not exist yet, and an entry can be reused after a failed call.
        FileSystemEntry Entry(const char* path)
        {
            FileSystemEntry entry;
            std::strcpy(entry.path, path);
            m_Fs.InitEntry(entry);
            return entry;
        }
        // Opening with kWritePermission creates the file or replaces its earlier contents. The
        // result is false when the open is refused, when fewer bytes are written than asked, or
        // when closing fails.
        bool Put(const char* path, const std::string& text)
        {
            FileSystemEntry entry = Entry(path);
            if (!m_Fs.Open(entry, kWritePermission, 0))
                return false;
            uint64_t written = 0;
            bool ok = m_Fs.Write(entry, text.size(), text.data(), &written) && written == text.size();
            // Close stands to the left of && so that it runs even after a failed write; an open
            // handle would keep the node locked.
            return m_Fs.Close(entry) && ok;
        }
        // The marker text keeps a file that is missing or open for writing distinct from an
        // existing empty one, which gives an empty string.
        std::string Get(const char* path)
        {
            FileSystemEntry entry = Entry(path);
            if (!m_Fs.Open(entry, kReadPermission, 0))
                return "<unopenable>";
            std::string text(size_t(m_Fs.Size(entry)), '\0');
            uint64_t read = 0;
            if (!text.empty())
                m_Fs.Read(entry, text.size(), text.data(), &read);
            m_Fs.Close(entry);
            return text;
        }
        // Directories get a trailing "/", so comparing the names also checks each node's type. The
        // order is the one Enumerate delivered.
        std::vector<std::string> List(const char* path, bool recursive, int32_t flags = 0)
        {
            FileSystemEntry entry = Entry(path);
            FileEntryInfoList listing(kMemTempAlloc);
            // EXPECT is used because GoogleTest's ASSERT macros return without a value and so
            // compile only in functions returning void.
            EXPECT_TRUE(m_Fs.Enumerate(entry, listing, recursive, nullptr, flags));
            std::vector<std::string> names;
            for (const FileEntryInfo& info : listing)
                names.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
            return names;
        }
    };
}

TEST_F(MemoryFileSystemTests, PathsIgnoreLetterCaseAfterTheRoot)
{
    FileSystemEntry dir = Entry("mem:/Assets");
    ASSERT_TRUE(m_Fs.CreateDirectory(dir));
    ASSERT_TRUE(Put("mem:/Assets/Level.DAT", "abc"));
    EXPECT_EQ(Get("mem:/assets/level.dat"), "abc");
    // The doubled slash and the trailing slash are ignored in the lookup, like the letter case.
    EXPECT_EQ(Get("mem://ASSETS/LEVEL.dat/"), "abc");
    FileSystemEntry upper = Entry("mem:/ASSETS");
    EXPECT_TRUE(m_Fs.IsDirectory(upper));
    EXPECT_FALSE(m_Fs.CreateDirectory(upper));
    EXPECT_EQ(upper.error, kFileSystemErrorAlreadyExists);

    // Listings keep the letter case the nodes were made with; absolute queries carry the root.
    EXPECT_EQ(List("mem:/assets", false), (std::vector<std::string>{"mem:/Assets/Level.DAT"}));
    EXPECT_EQ(List("assets", false), (std::vector<std::string>{"Assets/Level.DAT"}));

    // The root itself is matched with its exact letter case.
    EXPECT_TRUE(m_Fs.IsPathOwned("mem:/x"));
    EXPECT_FALSE(m_Fs.IsPathOwned("MEM:/x"));
    EXPECT_TRUE(m_Fs.IsAbsolutePath("mem:/x"));
    EXPECT_FALSE(m_Fs.IsAbsolutePath("x/mem:/y"));
    EXPECT_EQ(std::string(m_Fs.ToAbsolutePath("a/b").c_str()), "mem:/a/b");

    core::string parent;
    EXPECT_TRUE(m_Fs.GetParentDirectory("mem:/Assets/Level.DAT", parent));
    EXPECT_EQ(std::string(parent.c_str()), "mem:/Assets");
    // Nothing exists under mem:/none, so no parent is reported although the text of the path has
    // one.
    EXPECT_FALSE(m_Fs.GetParentDirectory("mem:/none/x", parent));
    EXPECT_STREQ(m_Fs.GetFileName("mem:/a/b"), "b");
    EXPECT_STREQ(m_Fs.GetFileName("a\\b"), "b");
}

TEST_F(MemoryFileSystemTests, ReadsSeeksAndOpenModes)
{
    ASSERT_TRUE(Put("mem:/f", "0123456789"));
    FileSystemEntry e = Entry("mem:/f");
    ASSERT_TRUE(m_Fs.Open(e, kReadPermission, 0));
    char buffer[16];
    // The start value 99 makes sure that the 0 checked below was stored by the call.
    uint64_t read = 99;
    EXPECT_TRUE(m_Fs.ReadAt(e, 10, 4, buffer, &read));  // at the end: 0 bytes, success
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(m_Fs.ReadAt(e, 11, 4, buffer, &read));  // beyond it: failure
    EXPECT_TRUE(m_Fs.Seek(e, 2, kFileSeekEnd));          // counts back from the end
    EXPECT_EQ(m_Fs.Position(e), 8u);
    EXPECT_FALSE(m_Fs.Seek(e, 11, kFileSeekEnd));
    EXPECT_FALSE(m_Fs.Seek(e, 11, kFileSeekBegin));
    // Offset 0 is within the file, so it is the origin value 0 that gets refused.
    EXPECT_FALSE(m_Fs.Seek(e, 0, 0));
    // The refused seeks left the position at 10 - 2 = 8. Of the 16 bytes asked for, only the 2 up
    // to the end are delivered, and such a short read still succeeds.
    EXPECT_TRUE(m_Fs.Read(e, 16, buffer, &read));
    EXPECT_EQ(std::string(buffer, size_t(read)), "89");
    uint64_t written = 0;
    EXPECT_FALSE(m_Fs.Write(e, 1, "x", &written));  // opened for reading
    EXPECT_FALSE(m_Fs.SetLength(e, 0));

    // A node open for writing refuses every other open; readers do not block writers.
    FileSystemEntry w = Entry("mem:/f");
    ASSERT_TRUE(m_Fs.Open(w, kAppendPermission, 0));
    EXPECT_TRUE(m_Fs.IsLocked(w));
    EXPECT_TRUE(m_Fs.Write(w, 2, "ab", &written));
    FileSystemEntry other = Entry("mem:/f");
    EXPECT_FALSE(m_Fs.Open(other, kReadPermission, 0));
    EXPECT_FALSE(m_Fs.Open(other, kReadWritePermission, 0));
    EXPECT_EQ(other.error, kFileSystemErrorFailed);
    m_Fs.Close(w);
    EXPECT_TRUE(m_Fs.IsLocked(w));  // the reader still holds the data
    m_Fs.Close(e);
    // IsLocked counts readers as well as writers and turns false when the last handle is closed.
    EXPECT_FALSE(m_Fs.IsLocked(w));
    EXPECT_EQ(Get("mem:/f"), "0123456789ab");

    FileSystemEntry missing = Entry("mem:/missing");
    EXPECT_FALSE(m_Fs.Open(missing, kReadPermission, 0));
    EXPECT_EQ(missing.error, kFileSystemErrorFailed);
    EXPECT_FALSE(m_Fs.Open(missing, 7, 0));
    EXPECT_FALSE(m_Fs.Exists(missing));
    ASSERT_TRUE(m_Fs.Open(missing, kReadWritePermission, 0));  // created
    m_Fs.Close(missing);
    EXPECT_TRUE(m_Fs.Exists(missing));
    EXPECT_FALSE(m_Fs.CreateFile(missing));

    FileSystemEntry dir = Entry("mem:/d");
    ASSERT_TRUE(m_Fs.CreateDirectory(dir));
    EXPECT_FALSE(m_Fs.Open(dir, kWritePermission, 0));
    ASSERT_TRUE(m_Fs.Open(dir, kReadPermission, 0));  // a directory reads as an empty file
    EXPECT_EQ(m_Fs.Size(dir), 0u);
    m_Fs.Close(dir);

    // With kFileAttribute4 in both arguments the attribute is switched on; with it in the first
    // argument and 0 in the second, it is switched off.
    EXPECT_TRUE(m_Fs.SetAttributes(missing, kFileAttribute4 | 1, kFileAttribute4));
    EXPECT_TRUE(m_Fs.IsAttribute4Set(missing));
    EXPECT_TRUE(m_Fs.SetAttributes(missing, kFileAttribute4, 0));
    EXPECT_FALSE(m_Fs.IsAttribute4Set(missing));
    FileSystemEntry none = Entry("mem:/none");
    EXPECT_FALSE(m_Fs.SetAttributes(none, 1, 1));
}

TEST_F(MemoryFileSystemTests, UnwrittenRangesReadAsZeros)
{
    // The data is kept in blocks of 8192 bytes. Offset 20000 lies in block 2, which covers 16384
    // to 24575, so the one-byte write allocates that block alone and sets the size to 20001.
    MultiBlocksMemoryFileData* data = LUDEX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192, kMemFile);
    EXPECT_EQ(data->Write(20000, 1, "\x7f"), 1u);
    EXPECT_EQ(data->Size(), 20001u);
    EXPECT_FALSE(data->IsBlockAllocated(0));
    EXPECT_FALSE(data->IsBlockAllocated(1));
    EXPECT_TRUE(data->IsBlockAllocated(2));
    std::vector<uint8_t> bytes(20001, 0xAA);
    ASSERT_EQ(data->Read(0, bytes.size(), bytes.data()), 20001u);
    // Never-written blocks and the unwritten part of the written block alike.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end() - 1, 0), 20000);
    EXPECT_EQ(bytes.back(), 0x7f);

    // Bytes cut off by SetLength do not come back when the file grows again.
    data->Write(0, 6, "abcdef");
    // Cutting to 3 and growing to 6 must give "abc" and three zeros; if the cut bytes were kept,
    // "def" would reappear.
    data->SetLength(3);
    data->SetLength(6);
    char back[6];
    ASSERT_EQ(data->Read(0, 6, back), 6u);
    EXPECT_EQ(std::string(back, 6), std::string("abc\0\0\0", 6));

    void* contiguous = nullptr;
    // 9000 bytes reach into a second 8192-byte block, so the lock has to present separate blocks
    // as one run of memory, handed back through UnlockContiguous.
    data->SetLength(9000);
    ASSERT_TRUE(data->LockContiguous(contiguous));
    EXPECT_EQ(std::memcmp(contiguous, "abc\0", 4), 0);
    data->UnlockContiguous(contiguous);
    data->Release();

    // Starts with no memory and size 0. The write at 50 extends the data to 52 bytes, and the gap
    // from 0 to 49 must read as zeros.
    SingleBlockMemoryFileData* single = LUDEX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, 0, false,
        kMemFile);
    EXPECT_EQ(single->Write(50, 2, "zz"), 2u);
    char head[52];
    ASSERT_EQ(single->Read(0, 52, head), 52u);
    EXPECT_EQ(std::count(head, head + 50, 0), 50);
    single->SetLength(60);
    ASSERT_EQ(single->Read(52, 8, head), 8u);
    EXPECT_EQ(std::count(head, head + 8, 0), 8);
    single->Release();
}

// The fourth constructor argument decides who owns the memory passed in: with false the object
// works on the caller's bytes and cannot grow them in place, with true it takes them over.
TEST_F(MemoryFileSystemTests, SingleBlockViewsAndOwnedBytes)
{
    std::vector<uint8_t> caller(100, 1);
    SingleBlockMemoryFileData* view = LUDEX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, caller.data(), 100,
        false, kMemFile);
    EXPECT_EQ(view->Write(95, 10, "0123456789"), 5u);  // clipped to the caller's memory
    EXPECT_EQ(view->Size(), 100u);
    EXPECT_EQ(caller[95], '0');
    EXPECT_EQ(view->Write(100, 1, "x"), 0u);
    view->SetLength(120);  // now a copy of its own
    EXPECT_EQ(view->Write(110, 1, "y"), 1u);
    EXPECT_EQ(caller.size(), 100u);
    view->Release();

    // Ownership of this block passes to the data object below, so the test itself must not free
    // it.
    void* owned = MallocInternal(100, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
    std::memset(owned, 2, 100);
    SingleBlockMemoryFileData* taken = LUDEX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, owned, 100, true,
        kMemFile);
    EXPECT_EQ(taken->Write(95, 10, "0123456789"), 10u);  // grows instead
    EXPECT_EQ(taken->Size(), 105u);
    MemoryFileData* clone = taken->Clone();
    // The clone is read after the original is released, so it must keep its bytes alive by itself.
    taken->Release();
    char tail[10];
    ASSERT_EQ(clone->Read(95, 10, tail), 10u);
    EXPECT_EQ(std::string(tail, 10), "0123456789");
    clone->Release();

    // An entry over caller bytes: no owner, but the accessor reads through the adapter.
    const char text[] = "memory entry";
    FileSystemEntry entry = CreateMemoryFileEntry(kMemFile, kReadPermission, const_cast<char*>(text), 12, false);
    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(entry.Size(), 12u);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kReadPermission));
    char buffer[12];
    uint64_t read = 0;
    EXPECT_TRUE(accessor.ReadAt(7, 5, buffer, &read));
    EXPECT_EQ(std::string(buffer, size_t(read)), "entry");
    EXPECT_TRUE(accessor.Close());
}

// The siblings dir.txt and dir-x begin like the directory. In byte order "-" and "." come before
// "/", so both sort between "dir" and "dir/sub": a delete that took the whole run of names
// beginning with "dir" would remove them too.
TEST_F(MemoryFileSystemTests, DeleteKeepsSiblingsAndRefusesNonEmptyDirectories)
{
    FileSystemEntry dir = Entry("mem:/dir");
    ASSERT_TRUE(m_Fs.CreateDirectory(dir));
    FileSystemEntry sub = Entry("mem:/dir/sub");
    ASSERT_TRUE(m_Fs.CreateDirectory(sub));
    ASSERT_TRUE(Put("mem:/dir/sub/a", "a"));
    ASSERT_TRUE(Put("mem:/dir.txt", "sibling"));
    ASSERT_TRUE(Put("mem:/dir-x", "sibling"));

    EXPECT_FALSE(m_Fs.Delete(dir, false));
    EXPECT_TRUE(m_Fs.Exists(sub));
    FileSystemEntry a = Entry("mem:/dir/sub/a");
    EXPECT_TRUE(m_Fs.Exists(a));

    // A handle keeps its data after the node is deleted.
    ASSERT_TRUE(m_Fs.Open(a, kReadPermission, 0));
    EXPECT_TRUE(m_Fs.Delete(dir, true));
    EXPECT_FALSE(m_Fs.Exists(dir));
    EXPECT_FALSE(m_Fs.Exists(sub));
    EXPECT_EQ(Get("mem:/dir.txt"), "sibling");
    EXPECT_EQ(Get("mem:/dir-x"), "sibling");
    char c = 0;
    uint64_t read = 0;
    EXPECT_TRUE(m_Fs.Read(a, 1, &c, &read));
    EXPECT_EQ(c, 'a');
    m_Fs.Close(a);

    FileSystemEntry root = Entry("mem:/");
    EXPECT_FALSE(m_Fs.Delete(root, true));
    FileSystemEntry none = Entry("mem:/none");
    EXPECT_FALSE(m_Fs.Delete(none, true));
}

TEST_F(MemoryFileSystemTests, CopiesAreCopyOnWriteBothWays)
{
    ASSERT_TRUE(Put("mem:/src", "original"));
    FileSystemEntry src = Entry("mem:/src");
    FileSystemEntry copy = Entry("mem:/copy");
    ASSERT_TRUE(m_Fs.Copy(src, copy));
    EXPECT_EQ(Get("mem:/copy"), "original");

    // Writing the copy leaves the source alone...
    ASSERT_TRUE(Put("mem:/copy", "changed copy"));
    EXPECT_EQ(Get("mem:/src"), "original");

    // ...and writing the source leaves a copy alone.
    FileSystemEntry second = Entry("mem:/second");
    ASSERT_TRUE(m_Fs.Copy(src, second));
    // kReadWritePermission keeps the contents, so replacing the first 3 bytes of "original" gives
    // "NEWginal".
    ASSERT_TRUE(m_Fs.Open(src, kReadWritePermission, 0));
    uint64_t written = 0;
    EXPECT_TRUE(m_Fs.WriteAt(src, 0, 3, "NEW", &written));
    m_Fs.Close(src);
    EXPECT_EQ(Get("mem:/src"), "NEWginal");
    EXPECT_EQ(Get("mem:/second"), "original");

    // A source open for writing, a directory, itself or a directory target cannot be copied.
    ASSERT_TRUE(m_Fs.Open(src, kAppendPermission, 0));
    FileSystemEntry third = Entry("mem:/third");
    EXPECT_FALSE(m_Fs.Copy(src, third));
    m_Fs.Close(src);
    FileSystemEntry dir = Entry("mem:/dir");
    ASSERT_TRUE(m_Fs.CreateDirectory(dir));
    EXPECT_FALSE(m_Fs.Copy(dir, third));
    EXPECT_FALSE(m_Fs.Copy(src, src));
    EXPECT_FALSE(m_Fs.Copy(src, dir));
    EXPECT_FALSE(m_Fs.Exists(third));
    ASSERT_TRUE(m_Fs.Open(second, kWritePermission, 0));
    EXPECT_FALSE(m_Fs.Copy(src, second));
    m_Fs.Close(second);
    // The refused copy must not leave a lock on its target once the writer is closed.
    EXPECT_FALSE(m_Fs.IsLocked(second));
}

TEST_F(MemoryFileSystemTests, MoveCarriesTreesAndListingsFilter)
{
    FileSystemEntry dir = Entry("mem:/Old");
    ASSERT_TRUE(m_Fs.CreateDirectory(dir));
    ASSERT_TRUE(Put("mem:/Old/a.txt", "A"));
    FileSystemEntry inner = Entry("mem:/Old/Inner");
    ASSERT_TRUE(m_Fs.CreateDirectory(inner));
    ASSERT_TRUE(Put("mem:/Old/Inner/b.tmp", "B"));
    ASSERT_TRUE(Put("mem:/Old/.hidden", "H"));
    ASSERT_TRUE(Put("mem:/Old/CVS", "V"));
    ASSERT_TRUE(Put("mem:/Old/save~", "S"));

    // The order ignores letter case: in byte order CVS and Inner would come before a.txt. b.tmp is
    // absent because the listing is not recursive.
    EXPECT_EQ(List("mem:/old", false),
        (std::vector<std::string>{"mem:/Old/.hidden", "mem:/Old/a.txt", "mem:/Old/CVS", "mem:/Old/Inner/",
            "mem:/Old/save~"}));
    EXPECT_EQ(List("old", true, kEnumerateSkipFiles), (std::vector<std::string>{"Old/Inner/"}));
    // Each flag takes away its share: Inner is a directory, .hidden and CVS count as hidden or
    // version control, and save~ and b.tmp count as temporary. Only a.txt is left.
    EXPECT_EQ(List("old", true,
                  kEnumerateSkipDirectories | kEnumerateSkipHiddenAndVersionControl | kEnumerateSkipTemporaryFiles),
        (std::vector<std::string>{"Old/a.txt"}));
    EXPECT_EQ(List("", false), (std::vector<std::string>{"Old/"}));
    FileSystemEntry missing = Entry("mem:/missing");
    FileEntryInfoList listing(kMemTempAlloc);
    EXPECT_FALSE(m_Fs.Enumerate(missing, listing, true, nullptr, 0));

    FileSystemEntry target = Entry("mem:/New");
    ASSERT_TRUE(m_Fs.Move(dir, target));
    EXPECT_FALSE(m_Fs.Exists(dir));
    EXPECT_EQ(Get("mem:/new/inner/b.tmp"), "B");
    // Six nodes: the five direct children and Inner/b.tmp.
    EXPECT_EQ(List("new", true).size(), 6u);
    EXPECT_TRUE(m_Fs.IsDirectory(target));

    // Onto an existing directory, or while a file inside is open for writing: refused.
    FileSystemEntry other = Entry("mem:/Other");
    ASSERT_TRUE(m_Fs.CreateDirectory(other));
    EXPECT_FALSE(m_Fs.Move(target, other));
    FileSystemEntry b = Entry("mem:/New/Inner/b.tmp");
    ASSERT_TRUE(m_Fs.Open(b, kWritePermission, 0));
    FileSystemEntry elsewhere = Entry("mem:/Elsewhere");
    EXPECT_FALSE(m_Fs.Move(target, elsewhere));
    m_Fs.Close(b);
    EXPECT_TRUE(m_Fs.Move(target, elsewhere));

    // A destination written with a trailing "/" takes the tree under the same keys as without it.
    FileSystemEntry slashed = Entry("mem:/Last/");
    EXPECT_TRUE(m_Fs.Move(elsewhere, slashed));
    EXPECT_EQ(Get("mem:/last/a.txt"), "A");
    FileSystemEntry lastInner = Entry("mem:/last/inner");
    EXPECT_TRUE(m_Fs.IsDirectory(lastInner));
    EXPECT_EQ(List("last", false).size(), 5u);
    FileSystemEntry inside = Entry("mem:/LAST/Inner/Deeper");
    // The two paths spell the folder "Last/" and "LAST", so the subtree check has to ignore letter
    // case and the trailing slash. Allowing the move would put the tree below itself, cut off from
    // the root.
    EXPECT_FALSE(m_Fs.Move(slashed, inside));  // into its own subtree
    EXPECT_EQ(List("last", true).size(), 6u);

    // A file replaces an existing closed file.
    ASSERT_TRUE(Put("mem:/x", "x"));
    ASSERT_TRUE(Put("mem:/y", "y"));
    FileSystemEntry x = Entry("mem:/x");
    FileSystemEntry y = Entry("mem:/y");
    EXPECT_TRUE(m_Fs.Move(x, y));
    EXPECT_EQ(Get("mem:/y"), "x");
    EXPECT_FALSE(m_Fs.Move(y, y));
}

// Writes, appends, copies, moves and deletes in a seeded random order, checked against a plain map:
// no copy ever sees a later write to the file it was copied from or to.
TEST_F(MemoryFileSystemTests, RandomOperationsMatchAModel)
{
    // Six spellings stand for four files, since a and A, and B and b, differ only in letter case.
    // Two drawn names can therefore be the same file.
    const char* const names[] = {"mem:/a", "mem:/B", "mem:/c", "mem:/A", "mem:/b", "mem:/D"};
    auto key = [](const char* name) {
        std::string k(name + 5);
        for (char& ch : k)
            ch = char(std::tolower(ch));
        return k;
    };
    std::map<std::string, std::string> model;
    uint32_t state = 12345;
    auto next = [&](uint32_t n) {
        // The unsigned state wraps around at 32 bits. The low 8 bits are dropped because the
        // lowest bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };

    for (int step = 0; step < 3000; ++step)
    {
        const char* p = names[next(6)];
        const char* q = names[next(6)];
        FileSystemEntry a = Entry(p);
        FileSystemEntry b = Entry(q);
        switch (next(5))
        {
            case 0:
            case 1:
            {
                bool append = next(2) == 1;
                std::string text(size_t(next(9000)), char('a' + next(26)));
                // Both modes create a missing file, but only append keeps old contents. The model
                // line below matches this, as operator[] supplies an empty string for a missing
                // key.
                ASSERT_TRUE(m_Fs.Open(a, append ? kAppendPermission : kWritePermission, 0));
                uint64_t written = 0;
                ASSERT_TRUE(m_Fs.Write(a, text.size(), text.data(), &written));
                m_Fs.Close(a);
                model[key(p)] = (append ? model[key(p)] : std::string()) + text;
                break;
            }
            case 2:
            {
                // No handle is open here, so a copy fails only for a missing source or for one
                // file under two spellings, such as mem:/b to mem:/B.
                bool expected = model.count(key(p)) && key(p) != key(q);
                ASSERT_EQ(m_Fs.Copy(a, b), expected) << step;
                if (expected)
                    model[key(q)] = model[key(p)];
                break;
            }
            case 3:
            {
                bool expected = model.count(key(p)) && key(p) != key(q);
                ASSERT_EQ(m_Fs.Move(a, b), expected) << step;
                if (expected)
                {
                    model[key(q)] = model[key(p)];
                    model.erase(key(p));
                }
                break;
            }
            case 4:
            {
                bool expected = model.erase(key(p)) > 0;
                ASSERT_EQ(m_Fs.Delete(a, false), expected) << step;
                break;
            }
        }
        // Each step checks the files it did not touch as well, because a write leaking into shared
        // copy data would show up in another file.
        for (const char* name : names)
        {
            auto it = model.find(key(name));
            ASSERT_EQ(Get(name), it == model.end() ? std::string("<unopenable>") : it->second) << step << " " << name;
        }
    }
}
