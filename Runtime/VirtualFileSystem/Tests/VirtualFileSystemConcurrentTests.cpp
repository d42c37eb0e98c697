/*
 * Runs one thread that keeps mounting and unmounting a handler against two threads that look up
 * paths and copy, overwrite and append memory files. The shared file is written before the threads
 * start and serves only as a copy source and for reading afterwards, so a change in it means that
 * a write to a copy reached it. Threads report through one atomic flag, which the main thread
 * checks after joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/Tests/VirtualFileSystemFixture.h"

namespace
{
    class VirtualFileSystemConcurrent : public VirtualFileSystemFixture
    {
    };

    // Its own root "other:" keeps it from claiming "mem:/" paths, so mounting it must not change
    // which handler the other threads find.
    class OtherHandler : public MemoryFileSystem
    {
    public:
        OtherHandler() : MemoryFileSystem("other:") {}
    };
}

// Lookups run while handlers are mounted and unmounted; threads write their own memory files and
// copy a shared one, whose content no writer may change under a copy.
TEST_F(VirtualFileSystemConcurrent, LookupsMountsAndMemoryFiles)
{
    MemoryFileSystem* memory = Vfs().GetMemoryFileSystem();
    ASSERT_TRUE(Vfs().Mount(memory));
    {
        // The inner scope ends the write handle before the threads start, since a source open for
        // writing cannot be copied.
        FileAccessor shared;
        ASSERT_TRUE(shared.OpenPath("mem:/shared", kWritePermission));
        uint64_t written = 0;
        ASSERT_TRUE(shared.Write(8, "original", &written));
    }

    OtherHandler other;
    std::atomic<bool> failed(false);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 300; ++i)
        {
            Vfs().Mount(&other);
            Vfs().Unmount(&other);
        }
    });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // The home folder is looked up on first use, from whichever thread comes first.
            if (std::string(Vfs().ToAbsolutePath("~/a").c_str()) != m_Home + "/a")
                failed = true;
            for (int i = 0; i < 150; ++i)
            {
                std::string own = "mem:/T" + std::to_string(t) + "/" + std::to_string(i % 8);
                std::string copy = "mem:/copy" + std::to_string(t);
                if (std::string(Vfs().FindHandler(own.c_str())->Name()) != "Memory")
                    failed = true;
                FileSystemEntry source("mem:/shared");
                FileSystemEntry target(copy.c_str());
                if (!source.owner->Copy(source, target))
                    failed = true;
                FileAccessor writer;
                uint64_t count = 0;
                // Read-write mode keeps the copied bytes, so only the first three change and the
                // copy becomes "XYZginal".
                if (!writer.OpenPath(copy.c_str(), kReadWritePermission) || !writer.WriteAt(0, 3, "XYZ", &count))
                    failed = true;
                // A target still open for writing would make the next turn's Copy fail.
                writer.Close();
                FileAccessor ownWriter;
                if (!ownWriter.OpenPath(own.c_str(), kAppendPermission) || !ownWriter.Write(1, "a", &count))
                    failed = true;
                ownWriter.Close();
                char bytes[8];
                FileAccessor reader;
                if (!reader.OpenPath("mem:/shared", kReadPermission) || !reader.Read(8, bytes, &count) ||
                    std::string(bytes, 8) != "original")
                    failed = true;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed.load());
    EXPECT_TRUE(Vfs().Unmount(memory));
}
