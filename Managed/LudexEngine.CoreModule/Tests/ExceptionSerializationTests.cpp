// Exceptions rebuilt from serialization information: the message, inner exception and result code
// come back from the info (the engine's exception keeps its own result code), and missing or
// mistyped members are refused.
#include <string>

#include "Managed/Corlib/CorlibSerialization.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using System::Runtime::Serialization::SerializationInfo;
using System::Runtime::Serialization::StreamingContext;

namespace
{
    class ExceptionSerializationTest : public CoreModuleTest
    {
    protected:
        // Builds the three members that the exception constructor reads. A null inner exception is
        // still added as a member, which differs from leaving the member out: the first is
        // accepted, the second refused.
        static SerializationInfo* Info(const char* message, System::Exception* inner, int32_t result)
        {
            auto* info = ostrel::New<SerializationInfo>(ostrel::TypeObjectOf<System::Exception>());
            info->AddValue(Str("Message"), static_cast<System::Object*>(Str(message)));
            info->AddValue(Str("InnerException"), static_cast<System::Object*>(inner));
            info->AddValue(Str("HResult"), result);
            return info;
        }
        static StreamingContext Context()
        {
            StreamingContext context{};
            // The struct is zeroed and its constructor is then called by hand, because it is a
            // value and not an object made with New.
            context._ctor(16);
            return context;
        }
    };
}

TEST_F(ExceptionSerializationTest, TheMessageAndInnerExceptionAreReadBack)
{
    auto* inner = ostrel::New<System::Exception>(Str("cause"));
    auto* engine = ostrel::New<LudexEngine::LudexException>(Info("stored text", inner, 7), Context());
    EXPECT_EQ("stored text", ostrel::ToUTF8(engine->get_Message()));
    EXPECT_EQ(inner, engine->get_InnerException());
    // The info holds 7, but the engine's exception keeps its own code. The plain exception below
    // takes the 7 from the info.
    EXPECT_EQ(int32_t(0x80004003u), engine->_HResult);

    auto* plain = ostrel::New<System::Exception>(Info("plain", nullptr, 7), Context());
    EXPECT_EQ("plain", ostrel::ToUTF8(plain->get_Message()));
    EXPECT_EQ(nullptr, plain->get_InnerException());
    EXPECT_EQ(7, plain->_HResult);
}

TEST_F(ExceptionSerializationTest, MissingOrMistypedMembersAreRefused)
{
    // Holds a message and nothing else, so reading succeeds for "Message" and stops at
    // "InnerException".
    auto* partial = ostrel::New<SerializationInfo>(ostrel::TypeObjectOf<System::Exception>());
    partial->AddValue(Str("Message"), static_cast<System::Object*>(Str("only a message")));
    EXPECT_EQ("SerializationException: Member 'InnerException' was not found.", Raised([&] {
        ostrel::New<LudexEngine::LudexException>(partial, Context());
    }));
    // The name alone decides: the second value is an integer and the first a string, and the add
    // is still refused.
    EXPECT_EQ("SerializationException: Cannot add the same member twice to a SerializationInfo object.", Raised([&] {
        partial->AddValue(Str("Message"), 1);
    }));
    // The member exists but holds a string, so this is a cast error and not a missing member.
    EXPECT_EQ("InvalidCastException: Specified cast is not valid.", Raised([&] { partial->GetInt32(Str("Message")); }));
    // The refused add has left the info unchanged.
    EXPECT_EQ(1, partial->get_MemberCount());

    // A typed variable, because a bare nullptr would not carry the type SerializationInfo* through
    // New to the constructor.
    SerializationInfo* none = nullptr;
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: info", Raised([&] {
        ostrel::New<LudexEngine::LudexException>(none, Context());
    }));
}
