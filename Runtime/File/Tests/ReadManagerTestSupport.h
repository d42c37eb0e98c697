// Test support for file reading: a virtual file system (when none exists yet) with the current
// directory in a fresh temporary folder, the global read manager, and pattern files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <vector>

#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

// Holds the read thread inside a command's callback until released, so that commands can be
// queued behind it.
struct WorkerGate
{
    Semaphore entered;
    Semaphore release;
    char threadName[32] = {};
    AsyncReadCommand blocker;
    uint8_t scratch[4] = {};

    static void Callback(AsyncReadCommand* command, int32_t status)
    {
        WorkerGate* gate = static_cast<WorkerGate*>(command->userData);
        pthread_getname_np(pthread_self(), gate->threadName, sizeof(gate->threadName));
        command->status.store(status);
        gate->entered.Signal();
        gate->release.WaitForSignal(10000);
    }

    // Queues the blocking command (to the manager given, else the global one) and waits until the
    // read thread runs it.
    bool Hold(const std::string& path, AsyncReadManagerThreaded* manager = nullptr)
    {
        blocker.path.assign(path.c_str());
        blocker.buffer = scratch;
        blocker.size = sizeof(scratch);
        blocker.callback = &WorkerGate::Callback;
        blocker.userData = this;
        if (manager)
            manager->Request(&blocker);
        else
            AsyncReadRequest(&blocker);
        return entered.WaitForSignal(10000);
    }
};

class ReadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateVirtualFileSystem();
        m_PreviousDirectory = SetCurrentDirectory(m_Folder.Path().c_str()).c_str();
        m_CreatedManager = GetAsyncReadManager() == nullptr;
        if (m_CreatedManager)
            CreateAsyncReadManager();
    }
    void TearDown() override
    {
        if (m_CreatedManager)
            DestroyAsyncReadManager();
        SetCurrentDirectory(m_PreviousDirectory.c_str());
        if (m_CreatedFileSystem)
            DestroyVirtualFileSystem();
    }

    std::string Path(const std::string& name) const { return m_Folder / name; }

    // Byte i of a pattern file is a function of i and the seed.
    static uint8_t PatternByte(size_t i, uint32_t seed = 0)
    {
        return static_cast<uint8_t>((i * 131 + (i >> 8) * 7 + seed) & 0xFF);
    }

    std::vector<uint8_t> WritePattern(const std::string& name, size_t size, uint32_t seed = 0)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = PatternByte(i, seed);
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f)
        {
            if (size > 0)
                std::fwrite(bytes.data(), 1, size, f);
            std::fclose(f);
        }
        return bytes;
    }

    // Polls a queued command without a callback until it leaves the in-progress state (bounded).
    static int32_t WaitForCommand(const AsyncReadCommand& command)
    {
        for (int i = 0; i < 20000 && command.status.load() == kAsyncReadInProgress; ++i)
            Thread::Sleep(0.0005);
        return command.status.load();
    }

    TestTempFolder m_Folder;
    std::string m_PreviousDirectory;
    bool m_CreatedFileSystem = false;
    bool m_CreatedManager = false;
};
