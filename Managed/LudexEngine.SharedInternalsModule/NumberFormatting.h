// Invariant-culture number texts beside the standard one-letter formats: custom numeric formats
// ("0.00", "#,##0", "0.0E+0", "0%", sections split by ';') and the round-trip form.
#pragma once

#include <cstdint>
#include <string>

namespace LudexEngine
{
    // True for a standard format: one ASCII letter, then only digits.
    bool IsStandardNumberFormat(const std::u16string& format);

    // The text of a number in a custom format. An integer (isInteger) is exact unless the format
    // scales it, takes a percentage or an exponent.
    std::u16string CustomNumberText(double real, int64_t integer, bool isInteger, bool isUnsigned,
        const std::u16string& format);

    // The first count digits, rounded half away from zero by the next one (zeros appended); a carry out of
    // the first digit adds a digit in front and raises the exponent.
    std::string RoundDigits(std::string digits, size_t count, int& exponent);

    // The fixed ("-123.45") or scientific ("1.2345e+02") text of a finite double with precision digits after
    // the point, rounded half away from zero on its exact decimal digits, as the invariant culture rounds
    // (to_chars rounds a tie to even: 0.25 to one decimal is "0.2" there, "0.3" here).
    std::string RealText(double value, bool scientific, int precision);

    // The shortest text that reads back as the same value ("R"), of a float when isFloat is set.
    std::string RoundTripNumberText(double value, bool isFloat);
}
