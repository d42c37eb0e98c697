// Shared by fuzz targets and their mutation tests: seed corpora written on request, and
// deterministic mutations of a seed.
//
// A target lists its seeds with LUDEX_FUZZ_SEEDS(expression giving a fuzz_support::Seeds). When the
// environment names a folder in LUDEX_FUZZ_SEED_DIR, the target writes its seeds there at start-up,
// before libFuzzer reads its corpus (Tools/Fuzz/run-fuzz-targets passes the same folder as corpus).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzz_support
{
    typedef std::vector<std::vector<uint8_t>> Seeds;

    inline std::vector<uint8_t> Bytes(std::string_view text)
    {
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // A selector byte followed by the bytes.
    inline std::vector<uint8_t> Prefixed(uint8_t selector, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> out(1, selector);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    // A path for the target's scratch file or folder: "<TMPDIR or /tmp>/<name>-<process ID><suffix>".
    inline std::string ScratchPath(const char* name, const char* suffix = "")
    {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + suffix;
    }

    // Writes "seed-<i>" files into folder; false when one cannot be written.
    inline bool WriteSeeds(const char* folder, const Seeds& seeds)
    {
        for (size_t i = 0; i < seeds.size(); ++i)
        {
            const std::string path = std::string(folder) + "/seed-" + std::to_string(i);
            FILE* file = std::fopen(path.c_str(), "wb");
            if (!file)
                return false;
            const bool written = seeds[i].empty() ||
                std::fwrite(seeds[i].data(), 1, seeds[i].size(), file) == seeds[i].size();
            if (std::fclose(file) != 0 || !written)
                return false;
        }
        return true;
    }

    // One to four edits: a byte set to a random or boundary value, a bit flipped, a cut, an
    // insertion, or a range copied over another place.
    inline void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random)
    {
        static const uint8_t kBoundaries[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x40, 0x20};
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const size_t size = bytes.size();
            switch (random() % 6)
            {
                case 0:
                    if (size)
                        bytes[random() % size] = uint8_t(random());
                    break;
                case 1:
                    if (size)
                        bytes[random() % size] = kBoundaries[random() % sizeof(kBoundaries)];
                    break;
                case 2:
                    if (size)
                        bytes[random() % size] ^= uint8_t(1u << (random() % 8));
                    break;
                case 3: bytes.resize(random() % (size + 1)); break;
                case 4:
                    bytes.insert(bytes.begin() + std::ptrdiff_t(random() % (size + 1)), size_t(1 + random() % 4),
                        uint8_t(random()));
                    break;
                default:
                    if (size >= 2)
                    {
                        const size_t from = random() % size;
                        const size_t to = random() % size;
                        const size_t length = 1 + random() % std::min<size_t>(8, size - std::max(from, to));
                        std::vector<uint8_t> piece(bytes.begin() + std::ptrdiff_t(from),
                            bytes.begin() + std::ptrdiff_t(from + length));
                        std::copy(piece.begin(), piece.end(), bytes.begin() + std::ptrdiff_t(to));
                    }
                    break;
            }
        }
    }
}

namespace fuzz_support
{
    // Writes the seeds into the folder LUDEX_FUZZ_SEED_DIR names, when it names one: a target's start-up (a target
    // with more to do at start than LUDEX_FUZZ_SEEDS calls it from its own LLVMFuzzerInitialize).
    inline void WriteSeedsIfAsked(const Seeds& seeds)
    {
        if (const char* folder = std::getenv("LUDEX_FUZZ_SEED_DIR"))
            if (!WriteSeeds(folder, seeds))
                std::fprintf(stderr, "cannot write the seeds into %s\n", folder);
    }
}

#define LUDEX_FUZZ_SEEDS(...) \
    extern "C" int LLVMFuzzerInitialize(int*, char***) \
    { \
        ::fuzz_support::WriteSeedsIfAsked((__VA_ARGS__)); \
        return 0; \
    }
