/*
 * Turns content text into the value of a script's field, written straight into a managed instance
 * at the field's offset. SerializedFields comes first: it takes the serializer's own command list
 * for the class and has Classify give each field its kind and count. StoreValue, DescribeKind and
 * Fault then branch on that kind and rely on it to match the type. The helpers that parse text
 * write to the instance only once the whole text has parsed, so a refused text leaves the field as
 * it was. On such a refusal StoreValue joins DescribeKind and Fault into one message.
 */
#include "Tools/ContentBuilder/ScriptFieldContent.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Tools/ContentText/ContentText.h"

namespace GameScenes
{
    namespace
    {
        // The class is held as a pointer to member, so the table can be constant while the class
        // itself is read from GetSerializationScriptingClasses() on each call. size is the number
        // of bytes StoreWhole copies; low and high are both inclusive.
        struct WholeRange
        {
            ScriptingClassPtr SerializationScriptingClasses::*type;
            int size;
            int64_t low, high;
            const char* name;
        };
        const WholeRange kWholeRanges[] = {
            {&SerializationScriptingClasses::int32, 4, INT32_MIN, INT32_MAX, "int32_t"},
            {&SerializationScriptingClasses::uInt32, 4, 0, UINT32_MAX, "uint32_t"},
            {&SerializationScriptingClasses::int16, 2, INT16_MIN, INT16_MAX, "int16_t"},
            {&SerializationScriptingClasses::uInt16, 2, 0, UINT16_MAX, "uint16_t"},
            {&SerializationScriptingClasses::byte, 1, 0, UINT8_MAX, "uint8_t"},
            {&SerializationScriptingClasses::sByte, 1, INT8_MIN, INT8_MAX, "int8_t"},
            {&SerializationScriptingClasses::int64, 8, INT64_MIN, INT64_MAX, "int64_t"},
            // Content reads whole numbers as signed 64-bit ones.
            {&SerializationScriptingClasses::uInt64, 8, 0, INT64_MAX, "uint64_t"},
        };

        // Null when the type is none of the table's integers. Classify gives kWhole only when an
        // entry is found, which is why StoreWhole and DescribeKind dereference the result without
        // a check.
        const WholeRange* WholeRangeOf(ScriptingClassPtr type)
        {
            const SerializationScriptingClasses& classes = GetSerializationScriptingClasses();
            // Without the null test, a null type would match an entry whose class is itself null.
            for (const WholeRange& range : kWholeRanges)
                if (type != nullptr && type == classes.*range.type)
                    return &range;
            return nullptr;
        }

        // The kind is reset first, so arrays, nested values and unmatched types end as kOther,
        // which StoreValue refuses. count is set for the two vector kinds alone; other fields keep
        // their default of 1.
        void Classify(ScriptField& field, bool array)
        {
            const SerializationScriptingClasses& c = GetSerializationScriptingClasses();
            const ScriptingClassPtr t = field.type;
            field.kind = FieldValueKind::kOther;
            if (array || t == nullptr)
                return;
            if (t == c.single || t == c.double_)
                field.kind = FieldValueKind::kNumber;
            else if (WholeRangeOf(t) != nullptr)
                field.kind = FieldValueKind::kWhole;
            else if (t == c.boolean)
                field.kind = FieldValueKind::kFlag;
            else if (t == c.string)
                field.kind = FieldValueKind::kText;
            else if (t == c.color || t == c.color32)
                field.kind = FieldValueKind::kColour;
            else if (t == c.vector2 || t == c.vector3 || t == c.vector4 || t == c.quaternion)
            {
                field.kind = FieldValueKind::kVector;
                // The count decides how many parts the text must have, how many bytes are written
                // and which words DescribeKind picks: a Vector3 takes 3 parts and 12 bytes, a
                // Quaternion 4 parts and 16 bytes.
                field.count = t == c.vector2 ? 2 : (t == c.vector3 ? 3 : 4);
            }
            else if (t == c.vector2Int || t == c.vector3Int)
            {
                field.kind = FieldValueKind::kWholeVector;
                field.count = t == c.vector2Int ? 2 : 3;
            }
            else if (c.object != nullptr && ScriptingApi::ClassHasAncestor(t, c.object))
                field.kind = FieldValueKind::kReference;
        }

        // Parts of "a,b,c"; empty parts kept, so "1,,2" fails as a number.
        std::vector<std::string> Parts(const std::string& text)
        {
            std::vector<std::string> parts;
            size_t from = 0;
            // Gives one part more than there are commas: "1," yields "1" and an empty part, and an
            // empty text yields a single empty part. The count checks of the vector helpers depend
            // on this.
            for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', from))
            {
                parts.push_back(text.substr(from, comma - from));
                from = comma + 1;
            }
            // After a trailing comma, from equals the text's size; substr allows that and returns
            // an empty string.
            parts.push_back(text.substr(from));
            return parts;
        }

        // Takes the text as one decimal number or not at all; out is written only on success.
        bool ParseWhole(const std::string& text, int64_t low, int64_t high, int64_t& out)
        {
            // strtoll itself would skip leading blanks and accept a plus sign, so the first
            // character is tested to refuse " 5" and "+5". A lone "-" gets past this test but
            // fails below, because nothing is converted and stop stays at the start.
            if (text.empty() || text.size() > 24 ||
                !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
                return false;
            char* stop = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so an error left
            // from an earlier call would refuse a good number.
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &stop, 10);
            // A stop before the end means trailing characters, as in "12a"; errno catches numbers
            // beyond 64 bits; the bounds catch the rest, such as 300 for a uint8_t with its 0 to
            // 255.
            if (stop != text.c_str() + text.size() || errno != 0 || value < low || value > high)
                return false;
            out = value;
            return true;
        }

        // As ContentText::ParseFloat reads a float.
        bool ParseDouble(const std::string& text, double& out)
        {
            // The permitted characters shut out "inf", "nan", hexadecimal numbers and blanks, all
            // of which strtod would accept.
            if (text.empty() || text.size() > 64 || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
                return false;
            char* stop = nullptr;
            errno = 0;
            const double value = std::strtod(text.c_str(), &stop);
            if (stop != text.c_str() + text.size() || errno != 0 || !std::isfinite(value))
                return false;
            out = value;
            return true;
        }

        bool StoreWholeVector(char* at, const ScriptField& field, const std::string& text)
        {
            const std::vector<std::string> parts = Parts(text);
            if (int(parts.size()) != field.count)
                return false;
            // Three slots are enough, as Classify gives kWholeVector a count of 2 or 3.
            int32_t values[3] = {};
            for (int i = 0; i < field.count; ++i)
            {
                int64_t value = 0;
                // Parts are not trimmed, so "1, 2" fails on its second part, " 2".
                if (!ParseWhole(parts[size_t(i)], INT32_MIN, INT32_MAX, value))
                    return false;
                values[i] = int32_t(value);
            }
            // Copied after the loop, so that "1,x" cannot change the first component and then fail
            // on the second.
            std::memcpy(at, values, sizeof(int32_t) * size_t(field.count));
            return true;
        }

        bool StoreVector(char* at, const ScriptField& field, const std::string& text)
        {
            const std::vector<std::string> parts = Parts(text);
            if (int(parts.size()) != field.count)
                return false;
            float values[4] = {};
            for (int i = 0; i < field.count; ++i)
                if (!ContentText::ParseFloat(parts[size_t(i)], values[i]))
                    return false;
            // Copies count floats, not the whole array: a Vector2 gets 8 bytes, and the memory
            // behind it, which may be the next field, stays untouched.
            std::memcpy(at, values, sizeof(float) * size_t(field.count));
            return true;
        }

        bool StoreColour(char* at, const ScriptField& field, const std::string& text)
        {
            ContentText::Color colour;
            if (!ContentText::ParseColor(text, colour))
                return false;
            // The two colour types differ in layout: Color32 is four bytes, one a channel, while
            // Color is four floats, 16 bytes.
            if (field.type == GetSerializationScriptingClasses().color32)
            {
                // lround rounds halves away from zero, so a channel of 0.5 gives 127.5 and is
                // stored as 128, where a plain cast would cut it to 127.
                const uint8_t bytes[4] = {uint8_t(std::lround(colour.r * 255)), uint8_t(std::lround(colour.g * 255)),
                    uint8_t(std::lround(colour.b * 255)), uint8_t(std::lround(colour.a * 255))};
                std::memcpy(at, bytes, sizeof(bytes));
                return true;
            }
            const float values[4] = {colour.r, colour.g, colour.b, colour.a};
            std::memcpy(at, values, sizeof(values));
            return true;
        }

        bool StoreNumber(char* at, const ScriptField& field, const std::string& text)
        {
            if (field.type == GetSerializationScriptingClasses().single)
            {
                float value = 0;
                if (!ContentText::ParseFloat(text, value))
                    return false;
                std::memcpy(at, &value, sizeof(value));
                return true;
            }
            // Classify gives kNumber to float and double alone, so a type other than single is a
            // double and takes 8 bytes.
            double value = 0;
            if (!ParseDouble(text, value))
                return false;
            std::memcpy(at, &value, sizeof(value));
            return true;
        }

        bool StoreWhole(char* at, const ScriptField& field, const std::string& text)
        {
            // The range check ahead of the copy is what makes dropping the upper bytes lossless.
            // For an int16_t, 300 is stored as the bytes 2C 01 and -2 as FE FF.
            const WholeRange& range = *WholeRangeOf(field.type);
            int64_t value = 0;
            if (!ParseWhole(text, range.low, range.high, value))
                return false;
            // Little-endian: the low bytes of the value are the field's.
            std::memcpy(at, &value, size_t(range.size));
            return true;
        }

        // What is wrong with a number, a vector's part or a colour, after the value: ": its part 1e39 is too
        // large (floats end near 3.4e38)"; empty for the other kinds or when the kind says it all.
        std::string Fault(const ScriptField& field, const std::string& text)
        {
            std::string part;
            if (field.kind == FieldValueKind::kColour)
                return ": " + ContentText::ColorFault(text);
            // The limit applies to a float field only; 1e39 is a valid double.
            if (field.kind == FieldValueKind::kNumber && ContentText::IsNumberPastFloatRange(text) &&
                field.type == GetSerializationScriptingClasses().single)
                return ": too large (floats end near 3.4e38)";
            // A wrong number of parts adds nothing here, because DescribeKind already names the
            // count: "1,2" for a Vector3 is answered with "three numbers x,y,z".
            if (field.kind == FieldValueKind::kVector && int(Parts(text).size()) == field.count &&
                ContentText::FindBadNumberPart(text, part))
                return ": its part " +
                    (part.empty() ? std::string("between two commas is empty")
                                  : part + " is " + ContentText::NumberFault(part));
            return std::string();
        }

        // Counts the insertions, deletions and replacements that turn a into b, ignoring letter
        // case: "sped" to "speed" is 1, "Speed" to "speed" is 0.
        size_t EditDistance(const std::string& a, const std::string& b)
        {
            // One row of the usual table is kept. After round i, row[j] is the distance between
            // the first i characters of a and the first j of b; at the start i is 0, so it takes j
            // insertions.
            std::vector<size_t> row(b.size() + 1);
            for (size_t j = 0; j <= b.size(); ++j)
                row[j] = j;
            for (size_t i = 1; i <= a.size(); ++i)
            {
                // Holds the previous round's row[j - 1], which the inner loop has already
                // overwritten by the time the replacement case needs it.
                size_t diagonal = row[0];
                row[0] = i;
                for (size_t j = 1; j <= b.size(); ++j)
                {
                    const size_t above = row[j];
                    const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
                    // The three choices are dropping a character of a, adding one of b, and
                    // replacing one by the other, which is free when they match.
                    row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
                    diagonal = above;
                }
            }
            return row[b.size()];
        }
    }

    // Returns an empty list for a null class or when there are no traits for this kind of
    // transfer.
    std::vector<ScriptField> SerializedFields(ScriptingClassPtr klass)
    {
        std::vector<ScriptField> fields;
        const TransferKindId kind = {kTransferKindStreamedWrite, 0};
        const TransferFunctionScriptingTraits* traits = GetTransferFunctionScriptingTraits(kind);
        if (klass == nullptr || traits == nullptr)
            return fields;
        // The list the serializer writes the class with, built as a write builds it on a cache miss.
        SerializationCommandList list;
        const CommandBuildContext context = {klass, klass, &GetSerializationScriptingClasses(), 0, kind, traits};
        EmitSerializationCommandsForClass(context, list, nullptr, false);
        // Nested commands directly follow the one they belong to and describe the inside of its
        // value, so they are stepped over: a command at index 4 with 3 nested ones leads on to
        // index 8. Otherwise the members of a nested class would be listed as fields of the
        // script.
        for (size_t i = 0; i < list.commands.size(); i += 1 + size_t(std::max(0, list.commands[i].nestedCommandCount)))
        {
            const SerializationCommand& c = list.commands[i];
            // A command that carries a method, or lacks a field or its name, gives content nothing
            // to address by name.
            if (c.method != nullptr || c.fieldName == nullptr || c.field == nullptr)
                continue;
            ScriptField field;
            field.name = c.fieldName;
            field.type = c.typeClass;
            field.offset = c.offset;
            // Nested values and managed references are passed to Classify like arrays, which makes
            // them kOther whatever their type is.
            const bool nested = c.nestedCommandCount > 0 || c.isManagedReference != 0;
            Classify(field, c.execute == traits->arrayFieldExecutor || nested);
            fields.push_back(field);
        }
        return fields;
    }

    // Matches the exact name, letter case included, and the first match wins. The pointer goes
    // into the caller's vector, so it holds only while that vector lives and is not resized.
    const ScriptField* FindField(const std::vector<ScriptField>& fields, const std::string& name)
    {
        for (const ScriptField& field : fields)
            if (field.name == name)
                return &field;
        return nullptr;
    }

    std::string DescribeKind(const ScriptField& field)
    {
        // Indexed by count. Vectors have 2 to 4 parts; the two empty entries only keep index and
        // count equal.
        static const char* const kCounts[] = {"", "", "two", "three", "four"};
        static const char* const kAxes[] = {"", "", "x,y", "x,y,z", "x,y,z,w"};
        switch (field.kind)
        {
            case FieldValueKind::kNumber: return "a number";
            case FieldValueKind::kWhole:
            {
                const WholeRange& range = *WholeRangeOf(field.type);
                return "a whole number from " + std::to_string(range.low) + " to " + std::to_string(range.high) + " (" +
                    range.name + ")";
            }
            case FieldValueKind::kFlag: return "true or false";
            case FieldValueKind::kText: return "a text";
            case FieldValueKind::kColour: return std::string("a colour (") + ContentText::kColorForms + ")";
            case FieldValueKind::kVector: return std::string(kCounts[field.count]) + " numbers " + kAxes[field.count];
            case FieldValueKind::kWholeVector:
                return std::string(kCounts[field.count]) + " whole numbers " + kAxes[field.count];
            case FieldValueKind::kReference:
                return std::string("a reference to ") + ScriptingApi::ClassName(field.type) + " (the @id of an entry)";
            case FieldValueKind::kOther: break;
        }
        // Reached for kOther, the one kind whose type can be null, hence the fallback to "a
        // value".
        return std::string("a ") + (field.type != nullptr ? ScriptingApi::ClassName(field.type) : "value");
    }

    // reason is written only when the result is false. The field must come from the list made for
    // the instance's own class, since its offset is applied with no check.
    bool StoreValue(ScriptingObjectPtr instance, const char* className, const ScriptField& field,
        const std::string& text, std::string& reason)
    {
        const std::string what = "'" + field.name + "' of " + className;
        char* at = reinterpret_cast<char*>(instance) + field.offset;
        bool stored = false;
        switch (field.kind)
        {
            case FieldValueKind::kNumber: stored = StoreNumber(at, field, text); break;
            case FieldValueKind::kWhole: stored = StoreWhole(at, field, text); break;
            case FieldValueKind::kFlag:
            {
                bool value = false;
                stored = ContentText::ParseBool(text, value);
                if (stored)
                    *reinterpret_cast<uint8_t*>(at) = value ? 1 : 0;
                break;
            }
            case FieldValueKind::kText:
                // A string field holds a reference to a managed string, so a new one is made and
                // its reference stored instead of copying characters. No text is refused here, not
                // even an empty one.
                ScriptingApi::StoreReference(at, ScriptingApi::NewString(text.c_str()));
                stored = true;
                break;
            case FieldValueKind::kColour: stored = StoreColour(at, field, text); break;
            case FieldValueKind::kVector: stored = StoreVector(at, field, text); break;
            case FieldValueKind::kWholeVector: stored = StoreWholeVector(at, field, text); break;
            case FieldValueKind::kReference:
                // The message shows the form to use: the text "door" for a field "target" gives
                // "target=@door", and an empty text gives "target=@id".
                reason = what + " is a reference: give the @id of an entry (" + field.name + "=@" +
                    (text.empty() ? "id" : text) + "), not " + text;
                return false;
            case FieldValueKind::kOther:
                reason = what + " is " + DescribeKind(field) + ", which content does not set";
                return false;
        }
        if (!stored)
            reason = what + " is " + DescribeKind(field) + ", not " + text + Fault(field, text);
        return stored;
    }

    bool StoreReference(ScriptingObjectPtr instance, const ScriptField& field, ScriptingObjectPtr object)
    {
        // A null object is refused, so this call cannot clear a field. The field's kind is not
        // tested; the caller has to pass one of kind kReference.
        if (object == nullptr || !ScriptingApi::ClassHasAncestor(ScriptingApi::ObjectClass(object), field.type))
            return false;
        ScriptingApi::StoreReference(reinterpret_cast<char*>(instance) + field.offset, object);
        return true;
    }

    std::string Suggestion(const std::string& name, const std::vector<std::string>& choices)
    {
        // The result starts with a blank, so it can be appended to a message as it is, whether or
        // not a name was found.
        const std::string closest = ClosestName(name, choices);
        return closest.empty() ? std::string() : " (did you mean " + closest + "?)";
    }

    std::string ClosestName(const std::string& name, const std::vector<std::string>& choices)
    {
        std::string best;
        // Starting at 3 with a strict comparison accepts distances 0 to 2, and among equally close
        // choices the earliest is kept.
        size_t bestDistance = 3;
        for (const std::string& choice : choices)
        {
            const size_t distance = EditDistance(name, choice);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = choice;
            }
        }
        return best;
    }
}
