// Threaded stream buffer throughput between two threads against memcpy of the same bytes, and
// lock-free queue operations with two producers and two consumers against a mutex-guarded deque.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // 16 MiB, or 16,777,216 bytes, which fits both the uint32_t size header and the int32_t
    // lengths passed to the stream.
    constexpr size_t kStreamBytes = 16 << 20;

    // Filled once and then only read, so the memcpy and stream benchmarks move identical bytes.
    // Values wrap at 256: byte 9 holds 279 - 256 = 23.
    std::vector<uint8_t>& Source()
    {
        static std::vector<uint8_t> bytes = [] {
            std::vector<uint8_t> v(kStreamBytes);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<uint8_t>(i * 31);
            return v;
        }();
        return bytes;
    }

    void BM_MemcpyBaseline(benchmark::State& state)
    {
        std::vector<uint8_t>& source = Source();
        std::vector<uint8_t> target(kStreamBytes);
        for (auto _ : state)
        {
            std::memcpy(target.data(), source.data(), kStreamBytes);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * kStreamBytes);
    }

    // The reader thread receives {size} then the data, until a size of 0.
    struct StreamReader
    {
        // Borrowed pointers with no default: the benchmark sets them before starting the thread
        // and joins it before the buffer and target go out of scope.
        ThreadedStreamBuffer* buffer;
        uint8_t* target;
        // Running total over all iterations, not reset between them. It needs 64 bits because 256
        // iterations already reach 2^32 bytes.
        std::atomic<uint64_t> received{0};

        static void* Run(void* p)
        {
            StreamReader* r = static_cast<StreamReader*>(p);
            for (;;)
            {
                // Copies the size out of the buffer before ReadReleaseData gives that space back
                // to the writer.
                const uint32_t size = *r->buffer->ReadValueType<uint32_t>();
                r->buffer->ReadReleaseData();
                // Zero is free to serve as the end marker because each real payload is
                // kStreamBytes long.
                if (size == 0)
                    return nullptr;
                r->buffer->ReadStreamingData(r->target, static_cast<int32_t>(size), 0, 16,
                    static_cast<int32_t>(r->chunk));
                // The release pairs with the acquire load in the benchmark loop: once the total is
                // seen there, the bytes in target are visible too.
                r->received.fetch_add(size, std::memory_order_release);
            }
        }
        size_t chunk = 4096;
    };

    // The callbacks receive only a bool and no context pointer, so the counts live in globals.
    // Relaxed order is enough, as nothing else depends on them and they are read after the join.
    std::atomic<int> s_WriterBlocks{0};
    std::atomic<int> s_ReaderBlocks{0};
    void CountWriterBlock(bool blocking)
    {
        if (blocking)
            s_WriterBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    void CountReaderBlock(bool blocking)
    {
        if (blocking)
            s_ReaderBlocks.fetch_add(1, std::memory_order_relaxed);
    }

    void BM_ThreadedStreamBuffer(benchmark::State& state)
    {
        // The library may call this function several times, for each argument set and while it
        // settles the iteration count, so each call starts from zero.
        s_WriterBlocks = 0;
        s_ReaderBlocks = 0;
        // The payload is far larger than the ring, 16 times for a 1 MiB ring and 64 times for 256
        // KiB, so the writer can finish only while the reader is draining.
        const int32_t ringSize = static_cast<int32_t>(state.range(0));
        const int32_t chunk = static_cast<int32_t>(state.range(1));
        std::vector<uint8_t>& source = Source();
        std::vector<uint8_t> target(kStreamBytes);
        ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, ringSize, kMemThread);
        StreamReader reader;
        buffer.SetWriterBlockCallback(&CountWriterBlock);
        buffer.SetReaderBlockCallback(&CountReaderBlock);
        reader.buffer = &buffer;
        reader.target = target.data();
        reader.chunk = static_cast<size_t>(chunk);
        Thread thread;
        thread.Run(&StreamReader::Run, &reader);
        uint64_t sent = 0;
        for (auto _ : state)
        {
            // The header is submitted first, then the data, in the order in which
            // StreamReader::Run consumes them.
            buffer.WriteValueType<uint32_t>(static_cast<uint32_t>(kStreamBytes));
            buffer.WriteSubmitData();
            buffer.WriteStreamingData(source.data(), static_cast<int32_t>(kStreamBytes), 1, 16, chunk);
            sent += kStreamBytes;
            // Waits until the reader has copied everything, so an iteration times the whole
            // transfer and not just the writer's part. Both totals accumulate: the third iteration
            // waits for 50,331,648.
            while (reader.received.load(std::memory_order_acquire) != sent)
                Thread::YieldProcessor();
        }
        // Ends the reader's loop; without this header it would keep waiting for data and the join
        // below would not return.
        buffer.WriteValueType<uint32_t>(0);
        buffer.WriteSubmitData();
        thread.WaitForExit();
        if (std::memcmp(target.data(), source.data(), kStreamBytes) != 0)
            state.SkipWithError("stream corrupted");
        state.SetBytesProcessed(state.iterations() * kStreamBytes);
        // Reported per iteration: 300 blocks over 100 iterations show as 3.
        state.counters["writer_blocks"] = benchmark::Counter(s_WriterBlocks.load(), benchmark::Counter::kAvgIterations);
        state.counters["reader_blocks"] = benchmark::Counter(s_ReaderBlocks.load(), benchmark::Counter::kAvgIterations);
    }

    // ---- 2 producers, 2 consumers

    AtomicQueue* s_Queue;
    AtomicStack* s_FreeNodes;
    std::vector<AtomicNode*> s_Nodes;

    // Nodes circulate from the free stack through the queue and back, so the timed loop allocates
    // nothing. Thread 0 sets up and tears down for all four threads, relying on the library's
    // barriers at the start and end of the loop.
    void BM_AtomicQueue2P2C(benchmark::State& state)
    {
        if (state.thread_index() == 0)
        {
            s_Queue = CreateAtomicQueue(kMemThread);
            s_FreeNodes = CreateAtomicStack();
            // The pool also bounds the queue: with all 65,536 nodes queued, producers spin until a
            // consumer returns one.
            for (int i = 0; i < 65536; ++i)
            {
                s_Nodes.push_back(static_cast<AtomicNode*>(LUDEX_MALLOC(kMemThread, sizeof(AtomicNode))));
                s_FreeNodes->Push(s_Nodes.back());
            }
        }
        // Threads 0 and 1 produce, 2 and 3 consume. Each thread runs the same number of
        // iterations, so enqueues and dequeues balance; an uneven split could leave a thread
        // spinning forever.
        const bool producer = state.thread_index() < 2;
        for (auto _ : state)
        {
            if (producer)
            {
                AtomicNode* n;
                while ((n = s_FreeNodes->Pop()) == nullptr)
                    Thread::YieldProcessor();
                n->data[0] = n;
                s_Queue->Enqueue(n);
            }
            else
            {
                AtomicNode* n;
                while ((n = s_Queue->Dequeue()) == nullptr)
                    Thread::YieldProcessor();
                benchmark::DoNotOptimize(n->data[0]);
                s_FreeNodes->Push(n);
            }
        }
        state.SetItemsProcessed(state.iterations());
        if (state.thread_index() == 0)
        {
            // Moves leftovers back to the stack so that the next loop frees every node from one
            // place.
            while (AtomicNode* n = s_Queue->Dequeue())
                s_FreeNodes->Push(n);
            while (AtomicNode* n = s_FreeNodes->Pop())
                LUDEX_FREE(kMemThread, n);
            DestroyAtomicQueue(s_Queue, kMemThread);
            DestroyAtomicStack(s_FreeNodes);
            // The pointers are stale once the nodes are freed, and the next run fills the list
            // again.
            s_Nodes.clear();
        }
    }

    std::mutex s_Mutex;
    std::deque<void*> s_Deque;

    void BM_MutexDeque2P2C(benchmark::State& state)
    {
        const bool producer = state.thread_index() < 2;
        for (auto _ : state)
        {
            if (producer)
            {
                std::lock_guard<std::mutex> lock(s_Mutex);
                // The deque's own address is just a non-null filler; consumers pop it without
                // reading it.
                s_Deque.push_back(&s_Deque);
            }
            else
            {
                for (;;)
                {
                    {
                        // The inner scope releases the lock before the yield, so a producer can
                        // get in while the consumer waits.
                        std::lock_guard<std::mutex> lock(s_Mutex);
                        if (!s_Deque.empty())
                        {
                            s_Deque.pop_front();
                            break;
                        }
                    }
                    Thread::YieldProcessor();
                }
            }
        }
        // Pushes and pops balance across the four threads, so the deque ends empty and needs no
        // teardown.
        state.SetItemsProcessed(state.iterations());
    }
}

// Wall time, to match the stream benchmark, where half of the work happens on a second thread that
// the caller's CPU time would miss.
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreadedStreamBuffer)
    ->Args({1 << 20, 4096})
    ->Args({256 << 10, 16384})
    ->Args({1 << 20, 65536})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Four threads are required by the fixed split at index 2 in both functions.
BENCHMARK(BM_AtomicQueue2P2C)->Threads(4)->UseRealTime();
BENCHMARK(BM_MutexDeque2P2C)->Threads(4)->UseRealTime();

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv);
}
