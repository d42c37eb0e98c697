// The scripts' logging road over a fake engine: the logger's filter, message texts in the invariant
// culture, composite formatting, the debug-handler hook, application log callbacks and the managed
// stack-trace texts.
#include <clocale>
#include <limits>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using LudexEngine::Application;
using LudexEngine::Debug;
using LudexEngine::ILogger;
using LudexEngine::LogType;
using LudexEngine::ObjectArray;
using LudexEngine::StackTraceUtility;
using LudexEngine::StringFormatter;

namespace CoreModuleTests
{
    // A replaced log handler: records what reaches it.
    struct RecordingLogHandler : System::Object
    {
        // Neither counter has an initialiser; the expected counts of 1 rest on new managed objects
        // starting out zeroed.
        int32_t formats;
        int32_t exceptions;

        void LogFormat(LogType, LudexEngine::Object*, System::String*, ObjectArray*) { ++formats; }
        void LogException(System::Exception*, LudexEngine::Object*) { ++exceptions; }
    };
    // A subclass of the default handler counts as replaced too.
    struct DerivedLogHandler : LudexEngine::DebugLogHandler
    {
    };

    // Frames for stack traces.
    struct TraceProbe : System::Object
    {
        // These three are never called. Their method records are pushed as frames, and the
        // parameter types of Middle show up in the trace as "(Int32, String)".
        void Outer() {}
        void Middle(int32_t, System::String*) {}
        void Inner() {}
    };

    // Gathers what the callbacks deliver into one string, so a single comparison shows which
    // handlers ran, how often and in what order.
    struct LogListener : System::Object
    {
        ostrel::Ref<System::String> seen;
        void Note(System::String* condition, System::String*, LogType type)
        {
            // Warnings are marked "(w)", which shows that the log type arrived too: "m" sent as a
            // warning is noted as "m(w)".
            System::String* entry = System::String::Concat(condition,
                ostrel::NewString(type == LogType::Warning ? "(w)" : ""));
            // The test sets seen back to null between steps, so a null is taken as empty text
            // before appending.
            seen = System::String::Concat(seen.Get() != nullptr ? seen.Get() : ostrel::NewString(""), entry);
        }
        void Other(System::String* condition, System::String* stack, LogType type)
        {
            // Puts "+" in place of the condition, so this handler's runs can be told from those of
            // Note within the same string.
            Note(ostrel::NewString("+"), stack, type);
            (void)condition;
        }
    };

    // Compares texts ignoring ASCII case.
    struct CaseBlindComparer : System::Object
    {
        bool Equals(System::String* a, System::String* b)
        {
            // If either text is null or the lengths differ, the result is plain reference
            // equality: two nulls are equal, a null and a text are not.
            if (a == nullptr || b == nullptr || a->length != b->length)
                return a == b;
            // Setting bit 0x20 maps an upper-case ASCII letter to its lower-case form: 'A' (0x41)
            // becomes 'a' (0x61).
            for (int32_t i = 0; i < a->length; ++i)
                if ((a->chars[i] | 0x20) != (b->chars[i] | 0x20))
                    return false;
            return true;
        }
    };
}

OSTREL_NAMESPACE(CoreModuleTests, "CoreModuleTests.dll")

OSTREL_CLASS(CoreModuleTests::RecordingLogHandler, System::Object)
{
    // The tests pass this class as ILogHandler* through reinterpret_cast, so the C++ types do not
    // tie it to the interface. This declaration does, together with the method list below.
    OSTREL_IMPLEMENTS(LudexEngine::ILogHandler)
    OSTREL_FIELDS(formats, exceptions)
    OSTREL_METHODS(LogFormat, LogException)
}
// Adds no methods, so its logging is inherited from the default handler and still ends in the
// engine's natives; what differs is its class.
OSTREL_CLASS(CoreModuleTests::DerivedLogHandler, LudexEngine::DebugLogHandler)
{}
OSTREL_CLASS(CoreModuleTests::TraceProbe, System::Object)
{
    // Listing the methods gives them the records that MethodSlot returns; the stack-trace test
    // asserts that these are not null.
    OSTREL_METHODS(Outer, Middle, Inner)
}
OSTREL_CLASS(CoreModuleTests::LogListener, System::Object)
{
    OSTREL_FIELD(seen)
    OSTREL_METHODS(Note, Other)
}
OSTREL_CLASS(CoreModuleTests::CaseBlindComparer, System::Object)
{}

namespace
{
    // What reached the engine's two log calls, one line each: "type:text" or "exception:Class".
    std::vector<std::string> s_EngineLog;
    bool s_LogCallbackDefined = false;

    // Narrows each 16-bit unit to one byte, which is exact below 0x100: ASCII stays as it is and
    // the currency sign becomes the single byte A4. A null text gives an empty string.
    std::string Utf8(System::String* text)
    {
        std::string out;
        for (int32_t i = 0; text != nullptr && i < text->length; ++i)
            out += char(text->chars[i]);
        return out;
    }

    // Keeps the type number and the text and drops the other two arguments. The filter test relies
    // on the type being the first character of the entry.
    void FakeInternalLog(int32_t type, int32_t, System::String* text, LudexEngine::Object*)
    {
        s_EngineLog.push_back(std::to_string(type) + ":" + Utf8(text));
    }
    void FakeInternalLogException(System::Exception* exception, LudexEngine::Object*)
    {
        s_EngineLog.push_back(std::string("exception:") + exception->klass->name);
    }
    void FakeSetLogCallbackDefined(uint8_t defined)
    {
        s_LogCallbackDefined = defined != 0;
    }

    class LoggingTest : public CoreModuleTest
    {
    protected:
        // The base runs first: it takes the snapshot of the bindings and installs the shared
        // fakes. The three natives added after it are therefore undone when the base's suite
        // teardown puts the bindings back.
        static void SetUpTestSuite()
        {
            CoreModuleTest::SetUpTestSuite();
            // The registry takes an untyped pointer, so the compiler does not check the fake's
            // signature. Its parameters must match what the call site passes.
            ostrel_api_add_internal_call("LudexEngine.DebugLogHandler::Internal_Log",
                reinterpret_cast<const void*>(&FakeInternalLog));
            ostrel_api_add_internal_call("LudexEngine.DebugLogHandler::Internal_LogException",
                reinterpret_cast<const void*>(&FakeInternalLogException));
            ostrel_api_add_internal_call("LudexEngine.Application::SetLogCallbackDefined",
                reinterpret_cast<const void*>(&FakeSetLogCallbackDefined));
        }
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            // The log is a static that outlives each test, so entries of the previous test would
            // otherwise show up in the next comparison.
            s_EngineLog.clear();
        }
        void TearDown() override
        {
            // The program has one logger, and tests replace its handler, switch it off or narrow
            // its filter. Everything is put back here, so no test depends on the one before it;
            // the project folder is static state of the same kind.
            ILogger* logger = Debug::get_logger();
            logger->set_logHandler(
                reinterpret_cast<LudexEngine::ILogHandler*>(ostrel::New<LudexEngine::DebugLogHandler>()));
            logger->set_logEnabled(true);
            logger->set_filterLogType(LogType::Log);
            StackTraceUtility::projectFolder = nullptr;
            CoreModuleTest::TearDown();
        }

        // Builds an exception that was never thrown. The class is looked up by its name in the
        // System namespace of the core library, and the inner exception and trace are written
        // straight into the fields, so tests choose the exact trace text.
        static System::Exception* NewError(const char* className, const char* message,
            System::Exception* inner = nullptr, const char* trace = nullptr)
        {
            auto* e = static_cast<System::Exception*>(
                ostrel::NewException(ostrel_api_find_class(ostrel_api_corlib_image(), "System", className), message));
            e->_innerException = inner;
            e->_stackTrace = trace != nullptr ? ostrel::NewString(trace) : nullptr;
            return e;
        }
        // Null items are kept as null elements, which the composite formatting test uses for an
        // argument that prints as nothing.
        static ObjectArray* Args(std::initializer_list<System::Object*> items)
        {
            ObjectArray* args = ObjectArray::New(intptr_t(items.size()));
            int64_t i = 0;
            for (System::Object* item : items)
                (*args)[i++] = item;
            return args;
        }
    };
}

TEST_F(LoggingTest, TheFilterLetsTypesThroughByTheTable)
{
    ILogger* logger = Debug::get_logger();
    ASSERT_EQ(logger, Debug::get_logger());  // one logger for the program
    // The digits are LogType values: error 0, assert 1, warning 2, log 3, exception 4. A type
    // passes when its number is not above the filter's, except that exceptions pass at each
    // setting while logging is enabled. With the filter at Warning, 0, 1 and 2 pass, 3 is held
    // back and 4 passes.
    struct Case
    {
        bool enabled;
        LogType filter;
        const char* passes;  // of error, assert, warning, log, exception
    } cases[] = {
        {true, LogType::Log, "01234"},
        {true, LogType::Warning, "0124"},
        {true, LogType::Assert, "014"},
        {true, LogType::Error, "04"},
        {true, LogType::Exception, "4"},
        {false, LogType::Log, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("filter ") + std::to_string(int(c.filter)) + (c.enabled ? "" : " disabled"));
        logger->set_logEnabled(c.enabled);
        logger->set_filterLogType(c.filter);
        s_EngineLog.clear();
        // The calls run in ascending order of type number, so the digits collected below can be
        // compared with the table as a string.
        Debug::LogError(Str("e"));
        Debug::LogAssertion(Str("a"));
        Debug::LogWarning(Str("w"));
        Debug::Log(Str("l"));
        Debug::LogException(NewError("InvalidOperationException", "x"));
        std::string passed;
        // Exception entries carry no number and are counted as '4'; other entries start with their
        // one-digit type.
        for (const std::string& line : s_EngineLog)
            passed += line.rfind("exception:", 0) == 0 ? '4' : line[0];
        EXPECT_EQ(c.passes, passed);
        // The query must agree with what really got through, so both are checked against the same
        // table row.
        for (int type = 0; type <= 4; ++type)
            EXPECT_EQ(std::string(c.passes).find(char('0' + type)) != std::string::npos,
                logger->IsLogTypeAllowed(LogType(type)));
    }
}

TEST_F(LoggingTest, MessagesBecomeTextInTheInvariantCulture)
{
    // A process locale with a decimal comma changes nothing.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied before the locale changes, because a later setlocale call may overwrite the string
    // that the returned pointer refers to.
    std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    Debug::Log(nullptr);
    Debug::Log(ostrel::Box(1.5f));
    // 0.1f must print as "0.1", the short text of the float, not the longer digits it has once
    // widened to a double.
    Debug::Log(ostrel::Box(0.1f));
    Debug::Log(ostrel::Box(-42));
    Debug::Log(ostrel::Box(true));
    // A plain message is not treated as a format, so its braces reach the engine untouched.
    Debug::LogWarning(Str("{0} stays as written"));
    // A positive width pads on the left: 7 in width 4 becomes three spaces and the digit, after
    // the space already in the format.
    Debug::LogFormat(Str("{0} and {1,4}|{2:F2}"), Args({Str("a"), ostrel::Box(7), ostrel::Box(2.0f)}));
    Debug::LogErrorFormat(Str("no placeholders"), Args({}));
    Debug::get_logger()->LogTagged(Str("Net"), Str("down"));
    Debug::get_logger()->LogWarning(Str("Net"), nullptr);
    // The locale belongs to the whole process, so it is put back before anything is compared.
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_EQ((std::vector<std::string>{"3:Null", "3:1.5", "3:0.1", "3:-42", "3:True", "2:{0} stays as written",
                  "3:a and    7|2.00", "0:no placeholders", "3:Net: down", "2:Net: Null"}),
        s_EngineLog);
}

TEST_F(LoggingTest, CustomNumberFormatsRoundTripsAndIntegerWidths)
{
    // The rows cover scaling, literals, sections and widths. For -1234567, "#,##0," divides by
    // 1000 and rounds to -1,235. An empty second section falls back to the first and keeps the
    // minus sign, while "(0)" replaces the sign. -0.01 under "0.0" rounds to zero and loses its
    // sign. Hexadecimal width follows the integer type, so -1 is FF as int8 and FFFFFFFF as int32.
    struct Case
    {
        // In the expected texts the literal is split after the currency sign, because a hex escape
        // in C++ takes in every hex digit that follows and would swallow the first digit of the
        // amount.
        const char* format;
        const char* expected;
    } cases[] = {
        {"{0:0.00}|{0:#.#}|{0:00000}|{0:#,##0.0}", "1234.57|1234.6|01235|1,234.6"},
        {"{1:0.00}|{1:#.##}|{1:0.###}", "0.10|.1|0.1"},
        {"[{11:##-##}]|[{3:#}]|{11:0.##}|{0:0000.0}", "[12-34]|[]|1234|1234.6"},
        {"{2:#,##0}|{2:#,##0,}|{2:0,,.0}", "-1,234,567|-1,235|-1.2"},
        {"{0:0.0E+0}|{0:00.00e-00}|{1:0%}|{1:0.0 'kg'}|{1:\\#0}", "1.2E+3|12.35e02|10%|0.1 kg|#0"},
        {"{2:0;(0);zero}|{3:0;(0);zero}|{2:0;;z}|{4:0.0}", "(1234567)|zero|-1234567|0.0"},
        {"{5:X}|{6:X}|{7:x4}|{2:X}", "FFFFFFFF|FF|ffff|FFED2979"},
        {"{1:R}|{0:R}|{8:R}|{9:C}|{10:C}",
            "0.1|1234.5678|1E+20|\xA4"
            "1,234.50|(\xA4"
            "3.00)"},
    };
    // The currency sign is U+00A4, one unit (the helper narrows units to bytes).
    ObjectArray* args = Args({ostrel::Box(1234.5678), ostrel::Box(0.1f), ostrel::Box(int32_t(-1234567)),
        ostrel::Box(int32_t(0)), ostrel::Box(-0.01), ostrel::Box(int32_t(-1)), ostrel::Box(int8_t(-1)),
        ostrel::Box(int16_t(-1)), ostrel::Box(1e20), ostrel::Box(1234.5), ostrel::Box(int32_t(-3)),
        ostrel::Box(int32_t(1234))});
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Utf8(StringFormatter::Format(Str(c.format), args))) << c.format;
    // The round-trip format is for reals; an integer argument is refused. The comparison takes 15
    // characters, the length of the class name, and leaves the message open.
    EXPECT_EQ("FormatException", Raised([&] { StringFormatter::Format(Str("{3:R}"), args); }).substr(0, 15));
}

TEST_F(LoggingTest, StandardFormatsOfWideIntegersAndLongFixedTextsKeepEveryDigit)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so any path through double would
    // change its last digit. The smallest int64 has a magnitude one above the largest int64, so
    // negating it in its own type would overflow. In E1, -999 rounds to 10.0 and carries into the
    // exponent: -1.0E+003. In G2, 125 has more integer digits than the precision and switches to
    // 1.3E+02.
    struct Case
    {
        const char* format;
        const char* expected;
    } cases[] = {
        {"{0:F0}|{0:N0}|{0:F2}", "9007199254740993|9,007,199,254,740,993|9007199254740993.00"},
        {"{1:N0}|{1:F1}|{2:N0}", "-9,223,372,036,854,775,808|-9223372036854775808.0|18,446,744,073,709,551,615"},
        {"{0:C0}|{1:C0}|{3:P0}|{3:P1}|{4:P0}",
            "\xA4"
            "9,007,199,254,740,993|(\xA4"
            "9,223,372,036,854,775,808)|"
            "-700 %|-700.0 %|0 %"},
        // Significant digits round half away from zero on the integer's own digits.
        {"{0:E20}|{5:E1}|{5:e0}|{6:E1}|{4:E}", "9.00719925474099300000E+015|1.3E+002|1e+002|-1.0E+003|0.000000E+000"},
        {"{0:G20}|{5:G2}|{5:g1}|{7:G3}|{6:G2}|{8:g}", "9007199254740993|1.3E+02|1e+02|1E+05|-1E+03|1e+20"},
    };
    ObjectArray* args = Args({ostrel::Box(int64_t(9007199254740993)), ostrel::Box(std::numeric_limits<int64_t>::min()),
        ostrel::Box(std::numeric_limits<uint64_t>::max()), ostrel::Box(int32_t(-7)), ostrel::Box(int32_t(0)),
        ostrel::Box(int32_t(125)), ostrel::Box(int16_t(-999)), ostrel::Box(int32_t(100000)), ostrel::Box(1e20)});
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Utf8(StringFormatter::Format(Str(c.format), args))) << c.format;
    // The longest fixed text of a double (309 integer digits and 99 decimals) is written whole.
    const std::string text = Utf8(StringFormatter::Format(Str("{0:F99}"), Args({ostrel::Box(1e308)})));
    // Must hold before the substr calls below: a start position past the end of the string throws.
    ASSERT_EQ(309u + 1u + 99u, text.size());
    // These are the digits of the double nearest to 1e308, not a 1 followed by padding zeros, so
    // the conversion has to be exact.
    EXPECT_EQ("100000000000000001097", text.substr(0, 21));
    // Position 310 is just past the 309 integer digits and the decimal point.
    EXPECT_EQ(std::string(99, '0'), text.substr(310));
    // The precision is the total digit count: 255 is FF, so 997 zeros come first to reach 999.
    const std::string hex = Utf8(StringFormatter::Format(Str("{0:X999}"), Args({ostrel::Box(int32_t(255))})));
    EXPECT_EQ(std::string(997, '0') + "FF", hex);
    // Custom formats with more placeholders than a short buffer holds.
    const std::string zeros(500, '0');
    ObjectArray* half = Args({ostrel::Box(1.5)});
    // Five hundred decimal places are asked for; the 5 fills the first, which leaves 499 zeros.
    EXPECT_EQ("1.5" + std::string(499, '0'), Utf8(StringFormatter::Format(Str(("{0:0." + zeros + "}").c_str()), half)));
    EXPECT_EQ("1.5" + std::string(499, '0') + "E+0",
        Utf8(StringFormatter::Format(Str(("{0:0." + zeros + "E+0}").c_str()), half)));
    // The 309 integer digits, plus the point and two decimals.
    EXPECT_EQ(309u + 3u, Utf8(StringFormatter::Format(Str("{0:0.00}"), Args({ostrel::Box(1e308)}))).size());
    // A percentage past the double range: 1e308 x 100 has 311 digits, grouped by 103 commas.
    const std::string percent = Utf8(StringFormatter::Format(Str("{0:P0}"), Args({ostrel::Box(-1e308)})));
    // 311 digits are a leading group of two and 103 groups of three, hence "-10," at the start.
    // The size below adds one for the minus sign and two for the space and percent sign.
    EXPECT_EQ("-10,000,000,000,000,000,109,790", percent.substr(0, 31));
    EXPECT_EQ(1u + 311u + 103u + 2u, percent.size());
}

// Rounding to even would print 0.25 as 0.2 and 2.5 as 2; here they give 0.3 and 3, and -0.25 gives
// -0.3. Custom formats follow the same rule as the standard ones.
TEST_F(LoggingTest, RealsRoundHalfAwayFromZeroOnTheirExactDigits)
{
    // The last row also covers carries and tiny values: 9.96 to one decimal becomes 10.0, and
    // 5e-324, the smallest positive double, prints as 0.00.
    struct Case
    {
        const char* format;
        const char* expected;
    } cases[] = {
        // Exact ties: 0.25, 2.5, 0.125 and 1.25 are exact in binary.
        {"{0:F1}|{1:F0}|{2:F0}|{3:F1}|{4:F2}", "0.3|3|1|-0.3|0.13"},
        {"{5:E1}|{5:e0}|{4:E1}|{6:N0}|{4:P0}|{4:P1}", "1.3E+000|1e+000|1.3E-001|1,235|13 %|12.5 %"},
        {"{0:0.0}|{1:0}|{4:0.00}|{5:0.0E+0}|{3:0.0}", "0.3|3|0.13|1.3E+0|-0.3"},
        // Below a tie stays below: 0.35f and 0.15 are a little under their decimal texts.
        {"{7:F1}|{8:F1}|{9:F0}|{10:F1}|{11:F2}", "0.3|0.1|10|10.0|0.00"},
    };
    ObjectArray* args = Args({ostrel::Box(0.25), ostrel::Box(2.5), ostrel::Box(0.5), ostrel::Box(-0.25f),
        ostrel::Box(0.125), ostrel::Box(1.25), ostrel::Box(1234.5), ostrel::Box(0.35f), ostrel::Box(0.15),
        ostrel::Box(9.5), ostrel::Box(9.96), ostrel::Box(5e-324)});
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Utf8(StringFormatter::Format(Str(c.format), args))) << c.format;
}

TEST_F(LoggingTest, CompositeFormattingAndItsErrors)
{
    // Doubled braces are literal, so "{{{0}}}" reads as an open brace, the item and a close brace.
    // A negative width pads on the right: 3 in width -3 is "3  ". A null argument prints as
    // nothing, which leaves just the space before NaN.
    struct Case
    {
        const char* format;
        const char* expected;
    } cases[] = {
        {"{0}-{1}", "x-3"},
        {"{{{0}}}", "{x}"},
        {"[{1,-3}]", "[3  ]"},
        {"{2:F3} {2:N1} {2:E2}", "1234.500 1,234.5 1.23E+003"},
        {"{1:D4} {1:X}", "0003 3"},
        {"{3} {4}", " NaN"},
    };
    ObjectArray* args = Args(
        {Str("x"), ostrel::Box(3), ostrel::Box(1234.5), nullptr, ostrel::Box(std::numeric_limits<float>::quiet_NaN())});
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Utf8(StringFormatter::Format(Str(c.format), args))) << c.format;

    EXPECT_EQ("ArgumentNullException", Raised([&] { StringFormatter::Format(nullptr, args); }).substr(0, 21));
    // In order: an index past the five arguments, a lone opening brace, a lone closing brace, an
    // item that never closes, an index that is not a number, and a specifier that integers do not
    // have.
    for (const char* bad : {"{5}", "{", "}", "{0", "{x}", "{1:Q}"})
        EXPECT_EQ("FormatException", Raised([&] { StringFormatter::Format(Str(bad), args); }).substr(0, 15)) << bad;
    // Through the default handler a bad format raises the same way; a null handler raises once a
    // message passes the filter.
    EXPECT_EQ("FormatException", Raised([&] { Debug::LogFormat(Str("{1}"), Args({Str("only")})); }).substr(0, 15));
    Debug::get_logger()->set_logHandler(nullptr);
    // With the filter at Error, the plain log is dropped before the handler is touched and nothing
    // is raised. The error passes the filter and then meets the null handler.
    Debug::get_logger()->set_filterLogType(LogType::Error);
    EXPECT_EQ("(none)", Raised([&] { Debug::Log(Str("filtered")); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { Debug::LogError(Str("passes")); }).substr(0, 22));
}

TEST_F(LoggingTest, TheDebugHandlerHookTakesExceptionsOnlyForReplacedHandlers)
{
    System::Exception* error = NewError("InvalidOperationException", "boom");
    // False tells the caller that the exception was not taken. The default handler is still in
    // place, and nothing may have been logged on the way.
    EXPECT_FALSE(Debug::CallOverridenDebugHandler(error, nullptr));
    EXPECT_TRUE(s_EngineLog.empty());

    auto* recording = ostrel::New<RecordingLogHandler>();
    Debug::get_logger()->set_logHandler(reinterpret_cast<LudexEngine::ILogHandler*>(recording));
    // True means that the handler took the exception; the recorder's counter confirms the call
    // arrived.
    EXPECT_TRUE(Debug::CallOverridenDebugHandler(error, nullptr));
    EXPECT_EQ(1, recording->exceptions);
    Debug::Log(Str("to the recorder"));
    EXPECT_EQ(1, recording->formats);

    Debug::get_logger()->set_logHandler(reinterpret_cast<LudexEngine::ILogHandler*>(ostrel::New<DerivedLogHandler>()));
    EXPECT_TRUE(Debug::CallOverridenDebugHandler(error, nullptr));
    // A single entry in the whole test so far: the derived handler's inherited LogException
    // reached the engine, while the default handler was bypassed and the recorder kept its call to
    // itself.
    EXPECT_EQ((std::vector<std::string>{"exception:InvalidOperationException"}), s_EngineLog);

    // No handler at all: the engine reports the exception itself.
    Debug::get_logger()->set_logHandler(nullptr);
    EXPECT_FALSE(Debug::CallOverridenDebugHandler(error, nullptr));
    EXPECT_EQ("ArgumentNullException", Raised([] {
        ostrel::New<LudexEngine::DebugLogHandler>()->LogException(nullptr, nullptr);
    }).substr(0, 21));
}

TEST_F(LoggingTest, LogCallbacksRunByThreadAndLegacyRegistrationReplacesItsHandler)
{
    auto* listener = ostrel::New<LogListener>();
    using Callback = Application::LogCallback;
    Callback* main = ostrel::NewDelegate<Callback, &LogListener::Note>(listener);
    Callback* threaded = ostrel::NewDelegate<Callback, &LogListener::Other>(listener);
    // These handlers are static, so leftovers of earlier subscriptions are cleared before the
    // counts and null checks below mean anything.
    Application::s_LogCallbackHandler = nullptr;
    Application::s_LogCallbackHandlerThreaded = nullptr;
    Application::s_RegisterLogCallbackDeprecated = nullptr;
    s_LogCallbackDefined = false;

    Application::add_logMessageReceived(main);
    // Subscribing is what tells the engine that a managed callback exists; the flag was set to
    // false just above.
    EXPECT_TRUE(s_LogCallbackDefined);
    // The last argument says whether the message came from the main thread. The main handler runs
    // for true; the threaded one runs for both values.
    Application::CallLogCallback(Str("m"), Str(""), LogType::Warning, true);
    Application::CallLogCallback(Str("worker"), Str(""), LogType::Log,
        false);  // main-thread handler only: nothing
    EXPECT_EQ("m(w)", Utf8(listener->seen));

    listener->seen = nullptr;
    Application::add_logMessageReceivedThreaded(threaded);
    Application::CallLogCallback(Str("both"), Str(""), LogType::Log, true);
    Application::CallLogCallback(Str("worker"), Str(""), LogType::Log, false);
    // The first message runs the main handler and then the threaded one, giving "both+"; the
    // worker's message runs the threaded one alone and adds the second "+".
    EXPECT_EQ("both++", Utf8(listener->seen));
    Application::remove_logMessageReceived(main);
    Application::remove_logMessageReceivedThreaded(threaded);
    // Removing the last subscriber leaves the field null, not an empty delegate.
    EXPECT_EQ(nullptr, Application::s_LogCallbackHandler.Get());

    // The legacy registration: the second replaces the first in both events; null only removes.
    Application::RegisterLogCallback(main, true);
    // Without the second argument the registration goes to the main-thread event. The first
    // callback therefore leaves the threaded event, and the delegate named threaded ends up in the
    // main one.
    Application::RegisterLogCallback(threaded);
    EXPECT_EQ(nullptr, Application::s_LogCallbackHandlerThreaded.Get());
    EXPECT_EQ(threaded, Application::s_LogCallbackHandler.Get());
    Application::RegisterLogCallback(nullptr);
    EXPECT_EQ(nullptr, Application::s_LogCallbackHandler.Get());
    EXPECT_EQ(nullptr, Application::s_RegisterLogCallbackDeprecated.Get());
}

TEST_F(LoggingTest, ExceptionTextNamesTheInnermostAndListsItsFramesFirst)
{
    // The three are nested with the innermost made first. The middle message is blank on purpose:
    // its "Rethrow as" line then carries the class name alone, with no colon or text.
    System::Exception* inner = NewError("InvalidOperationException", "inner", nullptr, "I1");
    System::Exception* middle = NewError("ArgumentException", "  ", inner, "M1");
    System::Exception* outer = NewError("Exception", "outer", middle, "O1");
    ostrel::Ref<System::String> message;
    ostrel::Ref<System::String> trace;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, {&message}, {&trace});
    EXPECT_EQ("InvalidOperationException: inner", Utf8(message));
    EXPECT_EQ("I1\nRethrow as ArgumentException\nM1\nRethrow as Exception: outer\nO1\n", Utf8(trace));

    // Null and an object that is not an exception are refused alike. The 17 characters compared
    // also rule out ArgumentNullException for the null case.
    EXPECT_EQ("ArgumentException", Raised([&] {
        StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, {&message}, {&trace});
    }).substr(0, 17));
    EXPECT_EQ("ArgumentException", Raised([&] {
        StackTraceUtility::ExtractStringFromExceptionInternal(Str("text"), {&message}, {&trace});
    }).substr(0, 17));
}

TEST_F(LoggingTest, StackTracesShowPathsRelativeToTheProjectFolder)
{
    StackTraceUtility::SetProjectFolder(Str("C:\\stunt\\"));
    // The folder is stored with forward slashes, so paths written with either kind of slash can be
    // matched against it.
    EXPECT_EQ("C:/stunt/", Utf8(StackTraceUtility::projectFolder));

    const ostrel::Method* outer = ostrel::MethodSlot<&TraceProbe::Outer>::value;
    const ostrel::Method* middle = ostrel::MethodSlot<&TraceProbe::Middle>::value;
    const ostrel::Method* inner = ostrel::MethodSlot<&TraceProbe::Inner>::value;
    // Debug::Log is overloaded; the cast picks the overload that takes a single object.
    const ostrel::Method* debugLog = ostrel::MethodSlot<static_cast<void (*)(System::Object*)>(&Debug::Log)>::value;
    const ostrel::Method* own = ostrel::MethodSlot<&StackTraceUtility::ExtractStackTrace>::value;
    ASSERT_TRUE(outer && middle && inner && debugLog && own);
    // Each scope pushes a frame that becomes t_InnermostFrame, so file and line have to be set
    // before the next scope is opened. The frames must stay in scope until the trace has been
    // extracted.
    ostrel::FrameScope f1(outer);
    ostrel::t_InnermostFrame->file = "/elsewhere/Outer.cpp";
    ostrel::t_InnermostFrame->line = 7;
    ostrel::FrameScope f2(middle);
    // Matched against the folder despite its backslashes, yet the remainder is printed as it was
    // written: "Game\Middle.cpp".
    ostrel::t_InnermostFrame->file = "C:\\stunt\\Game\\Middle.cpp";
    ostrel::t_InnermostFrame->line = 12;
    ostrel::FrameScope f3(inner);  // no file information
    ostrel::FrameScope f4(debugLog);
    // This frame has a file and a line, but the expected trace shows no location for Debug:Log.
    ostrel::t_InnermostFrame->file = "C:/stunt/Managed/Debug.cpp";
    ostrel::t_InnermostFrame->line = 3;
    ostrel::FrameScope f5(own);  // the method's own frame is left out

    // The innermost frame comes first. Outer lies outside the project folder and keeps its full
    // path, and Inner has no file, so no "(at ...)" part follows it.
    EXPECT_EQ(
        "LudexEngine.Debug:Log(Object)\n"
        "CoreModuleTests.TraceProbe:Inner()\n"
        "CoreModuleTests.TraceProbe:Middle(Int32, String) (at Game\\Middle.cpp:12)\n"
        "CoreModuleTests.TraceProbe:Outer() (at /elsewhere/Outer.cpp:7)\n",
        Utf8(StackTraceUtility::ExtractStackTrace()));
}

// Scripts read and set raiseExceptions without initialising the class: it starts true, and the class's
// initialiser running later keeps what a script set.
TEST_F(LoggingTest, RaiseExceptionsStartsTrueAndTheInitialiserKeepsAScriptsValue)
{
    using LudexEngine::Assert;
    EXPECT_TRUE(Assert::raiseExceptions);
    Assert::raiseExceptions = false;
    // Runs the initialiser explicitly after the value was changed. If it assigned true itself, a
    // script's earlier false would be lost.
    ostrel::ClassInit<Assert>();
    EXPECT_FALSE(Assert::raiseExceptions);
    // The flag is static, so it is set back to true for the tests that follow.
    Assert::raiseExceptions = true;
}

// A failed assertion raises while raiseExceptions is set and logs as an assertion otherwise, with the user
// message first; the comparer form asks the comparer.
TEST_F(LoggingTest, AssertionsRaiseOrLogAndAskTheirComparer)
{
    using LudexEngine::Assert;
    auto* comparer = ostrel::New<CaseBlindComparer>();
    EXPECT_EQ("(none)", Raised([&] { Assert::AreEqual(Str("a"), Str("A"), Str("note"), comparer); }));
    std::string text;
    try
    {
        // Caught here and not through Raised, because the full text from get_Message is compared,
        // including the user message.
        Assert::AreEqual(Str("a"), Str("b"), Str("note"), comparer);
    }
    catch (const ostrel::ManagedException& exception)
    {
        text = Utf8(static_cast<LudexEngine::AssertionException*>(exception.Get())->get_Message());
    }
    // The second argument is printed on the left: comparing "a" with "b" gives "b == a".
    const std::string failure = "Assertion failure. Values are not equal.\nExpected: b == a";
    // In the exception's text the user message comes last, whereas the logged form below puts it
    // first.
    EXPECT_EQ(failure + "\nnote", text);
    // A result of 0 from find means that the text starts with the class name. The cast gives the
    // null its comparer type, so the comparer overload is still the one chosen.
    EXPECT_EQ(0u, Raised([&] {
        Assert::AreEqual(Str("a"), Str("b"), nullptr, static_cast<CaseBlindComparer*>(nullptr));
    }).find("NullReferenceException"));

    // From here a failure returns to the caller, so both calls below run and each leaves one entry
    // of type 1.
    Assert::raiseExceptions = false;
    Assert::AreEqual(Str("a"), Str("b"), Str("note"), comparer);
    // With no message of either kind, a default text is logged.
    Assert::Fail(nullptr, nullptr);
    Assert::raiseExceptions = true;
    EXPECT_EQ((std::vector<std::string>{"1:note\n" + failure, "1:Assertion has failed"}), s_EngineLog);
}
