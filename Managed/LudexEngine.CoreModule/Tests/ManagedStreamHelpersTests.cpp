// The stream entry points as the engine calls them: by name, with a script's stream and the address
// of a result slot.
#include <cstring>
#include <string>

#include "Managed/LudexEngine.CoreModule/ManagedStreamHelpers.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

namespace StreamScripts
{
    // A script's stream over a few bytes; what it can do is set by the test.
    struct ByteStream : System::IO::Stream
    {
        // The data behind the stream. Its length also answers get_Length and marks where reading
        // stops.
        ostrel::Ref<ostrel::Array<uint8_t>> bytes;
        // Shared by Read and Seek, so a read continues from where the last seek left off.
        // NewStream doesn't set it and the tests count on it starting at 0.
        int64_t position;
        bool canRead, canSeek;

        bool get_CanReadImpl() { return canRead; }
        bool get_CanSeekImpl() { return canSeek; }
        int64_t get_LengthImpl() { return bytes->Length(); }
        int32_t ReadImpl(ostrel::Array<uint8_t>* buffer, int32_t offset, int32_t count)
        {
            int32_t n = 0;
            // Stops at whichever comes first, the requested count or the end of the data, so a
            // read near the end returns fewer bytes than asked and 0 once nothing is left.
            for (; n < count && position < bytes->Length(); ++n)
                (*buffer)[offset + n] = (*bytes)[int32_t(position++)];
            return n;
        }
        int64_t SeekImpl(int64_t offset, System::IO::SeekOrigin origin)
        {
            // End counts from the length, so offset -2 over 5 bytes lands on 3. An origin other
            // than End or Current counts from 0.
            const int64_t base = origin == System::IO::SeekOrigin::End
                ? bytes->Length()
                : (origin == System::IO::SeekOrigin::Current ? position : 0);
            return position = base + offset;
        }
    };
}

OSTREL_NAMESPACE(StreamScripts, "StreamScripts.dll")

// clang-format off
OSTREL_CLASS(StreamScripts::ByteStream, System::IO::Stream)
{
    OSTREL_FIELDS(bytes, position, canRead, canSeek)
    OSTREL_OVERRIDES(get_CanRead, get_CanSeek, get_Length, Read, Seek)
}
// clang-format on

using namespace CoreModuleTests;

namespace
{
    class ManagedStreamHelpersTest : public CoreModuleTest
    {
    protected:
        // Calls the helper by name as the engine does; the exception it raised, or "(none)".
        static std::string Call(const char* name, void** args)
        {
            ostrel::Class* klass = ostrel::DeclaredClassOf<LudexEngine::ManagedStreamHelpers>();
            void* it = nullptr;
            ostrel::Method* method = nullptr;
            // The walk doesn't stop at a match, so if several methods shared the name the last one
            // would be called. The iterator has to start as null.
            while (ostrel::Method* m = ostrel_api_class_next_method(klass, &it))
                if (std::strcmp(m->name, name) == 0)
                    method = m;
            EXPECT_NE(nullptr, method) << name;
            OstrelException* exception = nullptr;
            // The null instance fits a static method. In args a value type is passed as the
            // address of its variable, while an object is passed as its own pointer.
            ostrel_api_invoke(method, nullptr, args, &exception);
            return exception ? Describe(reinterpret_cast<System::Object*>(exception)) : "(none)";
        }
        static StreamScripts::ByteStream* NewStream(bool canRead, bool canSeek)
        {
            auto* stream = ostrel::New<StreamScripts::ByteStream>();
            stream->bytes = ostrel::Array<uint8_t>::New(5);
            // The bytes are 10 to 14, so a value read back tells which index it came from: 13 is
            // index 3.
            for (int32_t i = 0; i < 5; ++i)
                (*stream->bytes)[i] = uint8_t(10 + i);
            stream->canRead = canRead;
            stream->canSeek = canSeek;
            return stream;
        }
    };
}

TEST_F(ManagedStreamHelpersTest, ReadSeekAndLengthWriteTheStreamsAnswersThroughTheAddress)
{
    StreamScripts::ByteStream* stream = NewStream(true, true);
    auto* buffer = ostrel::Array<uint8_t>::New(8);
    // Starts at a value no correct answer gives, so a helper that wrote nothing would be noticed.
    int64_t wide = -1;
    System::IntPtr wideAddress{&wide};
    int64_t offset = -2;
    uint32_t origin = uint32_t(System::IO::SeekOrigin::End);
    void* seekArgs[] = {&offset, &origin, stream, &wideAddress};
    EXPECT_EQ("(none)", Call("ManagedStreamSeek", seekArgs));
    EXPECT_EQ(3, wide);

    int32_t read = -1;
    System::IntPtr readAddress{&read};
    // The seek left the position at 3 of 5, so of the 4 bytes asked for just 2 remain. They land
    // at buffer indexes 1 and 2 because writing starts at offset 1.
    int32_t at = 1, count = 4;
    void* readArgs[] = {buffer, &at, &count, stream, &readAddress};
    EXPECT_EQ("(none)", Call("ManagedStreamRead", readArgs));
    EXPECT_EQ(2, read);
    EXPECT_EQ(13, (*buffer)[1]);
    EXPECT_EQ(14, (*buffer)[2]);

    // The slot still holds 3 from the seek, so reading 5 afterwards shows that this call wrote it.
    void* lengthArgs[] = {stream, &wideAddress};
    EXPECT_EQ("(none)", Call("ManagedStreamLength", lengthArgs));
    EXPECT_EQ(5, wide);
}

TEST_F(ManagedStreamHelpersTest, ArgumentsAreCheckedBeforeTheStreamIsTouched)
{
    StreamScripts::ByteStream* writeOnly = NewStream(false, false);
    auto* buffer = ostrel::Array<uint8_t>::New(8);
    int64_t slot = 77;
    System::IntPtr address{&slot}, none{nullptr};
    int32_t at = 0, count = 1;
    int64_t offset = 0;
    uint32_t origin = 0;
    const std::string kNoAddress =
        "ArgumentException: Return value address cannot be 0.\nParameter name: returnValueAddress";
    // Both arguments are bad here, and the expected message names the address, which fixes the
    // order of the checks: address first, stream second.
    void* lengthNoAddress[] = {nullptr, &none};
    EXPECT_EQ(kNoAddress, Call("ManagedStreamLength", lengthNoAddress));
    void* lengthNull[] = {nullptr, &address};
    EXPECT_EQ(0u, Call("ManagedStreamLength", lengthNull).find("ArgumentNullException"));
    void* readNoAddress[] = {buffer, &at, &count, writeOnly, &none};
    EXPECT_EQ(kNoAddress, Call("ManagedStreamRead", readNoAddress));
    void* readUnreadable[] = {buffer, &at, &count, writeOnly, &address};
    EXPECT_EQ("ArgumentException: Stream does not support reading.\nParameter name: stream",
        Call("ManagedStreamRead", readUnreadable));
    void* seekUnseekable[] = {&offset, &origin, writeOnly, &address};
    EXPECT_EQ("ArgumentException: Stream does not support seeking.\nParameter name: stream",
        Call("ManagedStreamSeek", seekUnseekable));
    // Length asks for a stream that can seek, although the call itself moves nothing.
    void* lengthUnseekable[] = {writeOnly, &address};
    EXPECT_EQ("ArgumentException: Stream does not support seeking.\nParameter name: stream",
        Call("ManagedStreamLength", lengthUnseekable));
    // Four of the failed calls were given this slot's real address, so 77 shows that a refused
    // call writes no result.
    EXPECT_EQ(77, slot);
    EXPECT_EQ(0, writeOnly->position);
}
