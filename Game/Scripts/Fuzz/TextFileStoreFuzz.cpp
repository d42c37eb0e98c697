// Arbitrary bytes as a store's file in the data folder, read back plain or decrypted. The first byte
// picks the read (bit 0: encrypted) and, when encrypted, the password's length (bits 1-4) taken from
// the bytes after it; the rest is the file. A read returns text or raises the store's own errors.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Game/Scripts/TextFileStore.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Scratch folder shared by the seed store and each input's store; empty until EnsureStarted
    // has run, so that call has to come first.
    std::string g_Folder;

    // The static local runs the lambda on the first call only, whether that comes from building
    // the seeds or from an input.
    void EnsureStarted()
    {
        static bool started = [] {
            fuzz_engine::StartGameScripting();
            char pattern[] = "/tmp/ludex-store-fuzz-XXXXXX";
            // mkdtemp writes the chosen name over the X characters, so the pattern must be a
            // writable array and not a pointer to a literal.
            if (!mkdtemp(pattern))
                std::abort();
            g_Folder = pattern;
            // The error_code overload keeps a failed removal from throwing during exit, where an
            // escaping exception would end the process.
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(g_Folder, ignored);
            });
            return true;
        }();
        (void)started;
    }

    fuzz_support::Seeds StoreSeeds()
    {
        EnsureStarted();
        // The first literal is split after \xBF because the c of "coins" is a hex digit and would
        // be read as part of the escape. The second holds broken UTF-8: a lead byte without its
        // continuation, and a cut-off sequence.
        fuzz_support::Seeds seeds = {
            fuzz_support::Prefixed(0,
                fuzz_support::Bytes("\xEF\xBB\xBF"
                                    "coins: 5")),
            fuzz_support::Prefixed(0, fuzz_support::Bytes("\xC3\x28 bad \xF0\x9F"))};
        // An encrypted store's file under a seven-letter password.
        Game::TextFileStore* store = ostrel::New<Game::TextFileStore>(Game::Text::Str("seed.dat"),
            Game::Text::Str(g_Folder.c_str()));
        store->WriteEncrypted(Game::Text::Str("hunter2"), Game::Text::Str("best: 4200, skins: ninja"));
        // Gives 15: bit 0 asks for decryption and 15 >> 1 is 7, the length of the password
        // appended next. A password of another length needs a new number here.
        std::vector<uint8_t> encrypted = {uint8_t(1 | (7 << 1))};
        for (char c : std::string("hunter2"))
            encrypted.push_back(uint8_t(c));
        std::ifstream in(g_Folder + "/seed.dat", std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        encrypted.insert(encrypted.end(), file.begin(), file.end());
        seeds.push_back(encrypted);
        return seeds;
    }

    bool ExpectedRaise(System::Object* exception)
    {
        // Compares the class name alone, so a subclass of either error counts as unexpected.
        const char* name = static_cast<System::Exception*>(exception)->klass->name;
        return std::strcmp(name, "StoreIOException") == 0 || std::strcmp(name, "CryptographicException") == 0;
    }
}

LUDEX_FUZZ_SEEDS(StoreSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureStarted();
    if (size == 0)
        return 0;
    const bool encrypted = (data[0] & 1) != 0;
    // The clamp keeps the password inside the input. With 4 bytes and a first byte of 31, the
    // length asked for is 15 but 3 is used, leaving an empty file. Size 0 has already returned, so
    // size - 1 cannot wrap.
    size_t passwordLength = encrypted ? std::min<size_t>((data[0] >> 1) & 15, size - 1) : 0;
    const std::string password(reinterpret_cast<const char*>(data + 1), passwordLength);
    const size_t skip = 1 + passwordLength;
    {
        FILE* file = std::fopen((g_Folder + "/store.dat").c_str(), "wb");
        if (!file)
            std::abort();
        std::fwrite(data + skip, 1, size - skip, file);
        // Closing flushes the buffered bytes, so the store below reads the whole file.
        std::fclose(file);
    }
    Game::TextFileStore* store = ostrel::New<Game::TextFileStore>(Game::Text::Str("store.dat"),
        Game::Text::Str(g_Folder.c_str()));
    try
    {
        System::String* text = encrypted ? store->ReadEncrypted(Game::Text::Str(password.c_str())) : store->ReadText();
        // An empty string passes; only a null result without an exception fails.
        if (!text)
        {
            std::fprintf(stderr, "text file store check failed: a read gave no text and raised nothing\n");
            std::abort();
        }
    }
    catch (const ostrel::ManagedException& exception)
    {
        if (!ExpectedRaise(exception.Get()))
        {
            std::fprintf(stderr, "text file store check failed: a read raised %s\n",
                static_cast<System::Exception*>(exception.Get())->klass->name);
            std::abort();
        }
    }
    return 0;
}
