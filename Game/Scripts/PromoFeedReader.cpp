/*
 * Parses a promotion feed's text into a feed number and a list of entries, checking size, syntax
 * and the shape of the root before it looks at the items. Required members are fetched through one
 * helper that turns a value into text, and numbers are parsed from that text, so 7 and "7" are
 * both accepted as a feed number. The first fault ends the reading with its reason in error, while
 * whatever was stored in feed before it stays there for the caller. The decimal parser and the
 * file name test keep no state and can be used on their own.
 */
#include "Game/Scripts/PromoFeedReader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Game/Scripts/GameLiterals.h"

namespace Game::PromoFeedReader
{
    namespace
    {
        namespace PF = GameLiterals::Promo;
        // Iterative parsing: deep nesting cannot exhaust the stack.
        constexpr unsigned kPromoParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

        // A value by its text form: strings as they are, anything else as its JSON text.
        std::string ValueText(const rapidjson::Value& value)
        {
            if (value.IsString())
                return std::string(value.GetString(), value.GetStringLength());
            // A value that is not a string is not refused here: the number 7 becomes the text 7
            // and true becomes the text true.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value.Accept(writer);
            return std::string(buffer.GetString(), buffer.GetSize());
        }

        // Writes text only when the key is present; otherwise error names the missing key and text
        // keeps its old content.
        bool Member(const rapidjson::Value& object, const char* key, std::string& text, std::string& error)
        {
            if (!object.HasMember(key))
            {
                error = std::string("missing key \"") + key + "\"";
                return false;
            }
            text = ValueText(object.FindMember(key)->value);
            return true;
        }

        // Works on the text form, so 12 and "12" both give 12, while 1.5 and true are refused
        // because of their characters.
        bool DecimalMember(const rapidjson::Value& object, const char* key, int32_t& value, std::string& error)
        {
            std::string text;
            if (!Member(object, key, text, error))
                return false;
            if (!ParseDecimal(text, value))
            {
                error = std::string("\"") + key + "\" is not a decimal integer";
                return false;
            }
            return true;
        }
    }

    // Leaves value untouched whenever it returns false.
    bool ParseDecimal(const std::string& text, int32_t& value)
    {
        size_t at = 0, end = text.size();
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        while (at < end && space(text[at]))
            ++at;
        while (end > at && space(text[end - 1]))
            --end;
        bool negative = false;
        if (at < end && (text[at] == '-' || text[at] == '+'))
            negative = text[at++] == '-';
        // Reached with nothing left for empty text, for spaces alone and for a sign without
        // digits.
        if (at == end)
            return false;
        int64_t magnitude = 0;
        for (; at < end; ++at)
        {
            if (text[at] < '0' || text[at] > '9')
                return false;
            // The limit is tested after each digit, so the 64-bit magnitude cannot overflow
            // however long the text is. 2147483648 still passes here because it is needed for
            // -2147483648.
            magnitude = magnitude * 10 + (text[at] - '0');
            if (magnitude > int64_t(INT32_MAX) + 1)
                return false;
        }
        // The sign decides the last case: -2147483648 fits, while 2147483648 without a minus is
        // refused here.
        const int64_t signedValue = negative ? -magnitude : magnitude;
        if (signedValue > INT32_MAX || signedValue < INT32_MIN)
            return false;
        value = int32_t(signedValue);
        return true;
    }

    bool IsBareFileName(const std::string& name)
    {
        if (name.empty() || name == "." || name == "..")
            return false;
        // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 letters,
        // would be negative and count as control characters.
        for (char c : name)
            if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
                return false;
        return true;
    }

    bool Read(const char* text, size_t size, bool featured, Feed& feed, std::string& error)
    {
        // A feed object that is used again must not keep the number or entries of an earlier text.
        feed = Feed();
        if (size > PF::kMaxFeedBytes)
        {
            error = "feed text too large";
            return false;
        }
        rapidjson::Document root;
        root.Parse<kPromoParseFlags>(text, size);
        if (root.HasParseError())
        {
            error = std::string("not a JSON text: ") + rapidjson::GetParseError_En(root.GetParseError()) + " at " +
                std::to_string(root.GetErrorOffset());
            return false;
        }
        if (!root.IsObject())
        {
            error = "the feed is not a JSON object";
            return false;
        }
        // The number is read before the items are looked at, so a text with faulty items still
        // delivers its feed number.
        if (!DecimalMember(root, PF::kFeedNumberKey, feed.feedNumber, error))
            return false;
        feed.hasFeedNumber = true;
        if (!root.HasMember(PF::kItemsKey))
        {
            error = std::string("missing key \"") + PF::kItemsKey + "\"";
            return false;
        }
        const auto items = root.FindMember(PF::kItemsKey);
        if (!items->value.IsArray())
        {
            error = "the items are not an array";
            return false;
        }
        if (items->value.Size() > PF::kMaxFeedItems)
        {
            error = "too many items";
            return false;
        }
        for (const rapidjson::Value& element : items->value.GetArray())
        {
            if (!element.IsObject())
            {
                error = "an item is not a JSON object";
                return false;
            }
            // The entry is appended only after its members are all read, so a faulty item is never
            // stored in part. If the third of five items lacks a title, entries holds the first
            // two.
            Entry entry;
            if (!Member(element, PF::kTitleKey, entry.title, error) ||
                !Member(element, PF::kImageKey, entry.imageFile, error) ||
                !Member(element, PF::kBundleKey, entry.bundleIdentifier, error))
                return false;
            // Only featured feeds need the order key; in a list feed the number stays 0.
            if (featured && !DecimalMember(element, PF::kOrderKey, entry.number, error))
                return false;
            feed.entries.push_back(std::move(entry));
        }
        return true;
    }
}
