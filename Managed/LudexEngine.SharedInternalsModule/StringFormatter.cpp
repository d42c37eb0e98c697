#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"

#include <charconv>
#include <cmath>
#include <string>

namespace LudexEngine
{
    namespace
    {
        [[noreturn]] void RaiseBadFormatItem()
        {
            ostrel::ThrowNew("System", "FormatException", "Input string was not in a correct format.");
        }

        void AppendAscii(std::u16string& out, const char* begin, const char* end)
        {
            for (const char* p = begin; p != end; ++p)
                out.push_back(char16_t(static_cast<unsigned char>(*p)));
        }
        void AppendAsciiText(std::u16string& out, const char* text)
        {
            AppendAscii(out, text, text + std::char_traits<char>::length(text));
        }

        // 'F' with a digit count, or the shortest text that reads back as the same float.
        void AppendInvariantFloat(std::u16string& out, double value, bool isDouble, const std::u16string& itemFormat)
        {
            if (std::isnan(value))
                return AppendAsciiText(out, "NaN");
            if (std::isinf(value))
                return AppendAsciiText(out, value > 0 ? "Infinity" : "-Infinity");
            char buffer[512];  // the largest double in fixed form with 99 decimals fits
            std::to_chars_result result;
            if (itemFormat.empty())
                result = isDouble
                    ? std::to_chars(buffer, buffer + sizeof(buffer), value)
                    : std::to_chars(buffer, buffer + sizeof(buffer), float(value));
            else if ((itemFormat[0] == u'F' || itemFormat[0] == u'f') && itemFormat.size() <= 3)
            {
                int digits = itemFormat.size() == 1 ? 2 : 0;
                for (size_t i = 1; i < itemFormat.size(); ++i)
                {
                    if (itemFormat[i] < u'0' || itemFormat[i] > u'9')
                        RaiseBadFormatItem();
                    digits = digits * 10 + (itemFormat[i] - u'0');
                }
                result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, digits);
            }
            else
                RaiseBadFormatItem();
            if (result.ec != std::errc())
                RaiseBadFormatItem();
            AppendAscii(out, buffer, result.ptr);
        }

        void AppendInvariantInteger(std::u16string& out, int64_t value, const std::u16string& itemFormat)
        {
            int digits = 0;
            if (!itemFormat.empty())
            {
                if ((itemFormat[0] != u'D' && itemFormat[0] != u'd') || itemFormat.size() > 3)
                    RaiseBadFormatItem();
                for (size_t i = 1; i < itemFormat.size(); ++i)
                {
                    if (itemFormat[i] < u'0' || itemFormat[i] > u'9')
                        RaiseBadFormatItem();
                    digits = digits * 10 + (itemFormat[i] - u'0');
                }
            }
            char buffer[32];
            const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer),
                value < 0 ? -value : value);
            if (value < 0)
                out.push_back(u'-');
            for (int pad = int(result.ptr - buffer); pad < digits; ++pad)
                out.push_back(u'0');
            AppendAscii(out, buffer, result.ptr);
        }

        void AppendFormattedArgument(std::u16string& out, System::Object* argument, const std::u16string& itemFormat)
        {
            if (argument == nullptr)
                return;
            ostrel::Class* klass = argument->klass;
            if (klass == ostrel::ClassOf<float>())
                return AppendInvariantFloat(out, ostrel::Unbox<float>(argument), false, itemFormat);
            if (klass == ostrel::ClassOf<double>())
                return AppendInvariantFloat(out, ostrel::Unbox<double>(argument), true, itemFormat);
            if (klass == ostrel::ClassOf<int32_t>())
                return AppendInvariantInteger(out, ostrel::Unbox<int32_t>(argument), itemFormat);
            if (klass == ostrel::ClassOf<uint8_t>())
                return AppendInvariantInteger(out, ostrel::Unbox<uint8_t>(argument), itemFormat);
            if (klass == ostrel::ClassOf<int64_t>())
                return AppendInvariantInteger(out, ostrel::Unbox<int64_t>(argument), itemFormat);
            System::String* text = argument->ToString();
            if (text != nullptr)
                out.append(text->chars, size_t(text->length));
        }
    }

    System::String* StringFormatter::Format(System::String* format, ostrel::Array<ostrel::Ref<System::Object>>* args)
    {
        if (format == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("format"));
        const char16_t* chars = format->chars;
        const int32_t length = format->length;
        const int64_t argumentCount = args == nullptr ? 0 : args->Length();
        std::u16string out;
        for (int32_t i = 0; i < length;)
        {
            const char16_t c = chars[i];
            if (c == u'}')
            {
                if (i + 1 < length && chars[i + 1] == u'}')
                {
                    out.push_back(u'}');
                    i += 2;
                    continue;
                }
                RaiseBadFormatItem();
            }
            if (c != u'{')
            {
                out.push_back(c);
                ++i;
                continue;
            }
            if (i + 1 < length && chars[i + 1] == u'{')
            {
                out.push_back(u'{');
                i += 2;
                continue;
            }
            // {index[,alignment][:format]}
            ++i;
            int64_t index = 0;
            int32_t digits = 0;
            while (i < length && chars[i] >= u'0' && chars[i] <= u'9' && digits < 9)
            {
                index = index * 10 + (chars[i++] - u'0');
                ++digits;
            }
            if (digits == 0)
                RaiseBadFormatItem();
            int64_t alignment = 0;
            if (i < length && chars[i] == u',')
            {
                ++i;
                const bool negative = i < length && chars[i] == u'-';
                if (negative)
                    ++i;
                digits = 0;
                while (i < length && chars[i] >= u'0' && chars[i] <= u'9' && digits < 6)
                {
                    alignment = alignment * 10 + (chars[i++] - u'0');
                    ++digits;
                }
                if (digits == 0)
                    RaiseBadFormatItem();
                if (negative)
                    alignment = -alignment;
            }
            std::u16string itemFormat;
            if (i < length && chars[i] == u':')
            {
                ++i;
                while (i < length && chars[i] != u'}' && chars[i] != u'{')
                    itemFormat.push_back(chars[i++]);
            }
            if (i >= length || chars[i] != u'}')
                RaiseBadFormatItem();
            ++i;
            if (index >= argumentCount)
                ostrel::ThrowNew("System", "FormatException",
                    "Index (zero based) must be greater than or equal to zero and less than the size of the argument "
                    "list.");
            std::u16string item;
            AppendFormattedArgument(item, (*args)[index], itemFormat);
            const size_t width = size_t(alignment < 0 ? -alignment : alignment);
            if (alignment > 0 && item.size() < width)
                out.append(width - item.size(), u' ');
            out += item;
            if (alignment < 0 && item.size() < width)
                out.append(width - item.size(), u' ');
        }
        return ostrel::NewStringUTF16(out.data(), int32_t(out.size()));
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::StringFormatter, "LudexEngine.SharedInternalsModule.dll", "LudexEngine", "StringFormatter",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed | ostrel::TA_Abstract)
    OSTREL_METHOD(Format)
OSTREL_END_CLASS()
