/*
 * Feeds the curve fuzzer: CurveSeeds writes three starting inputs shaped as curves plus one colour
 * string, and the entry point hands each input to curve_fuzz::Run. The seeds lay out count, modes
 * and keys in the order Run reads them, so a key field added on one side must be added on the
 * other.
 */
#include "Runtime/Animation/Fuzz/CurveFuzzDriver.h"
#include "Testing/FuzzSupport.h"

namespace
{
    struct Writer
    {
        std::vector<uint8_t> bytes;
        void Byte(uint8_t v) { bytes.push_back(v); }
        void Float(float v)
        {
            uint8_t b[4];
            // Copies the raw bits in the machine's own byte order. Reader::Float copies them back
            // the same way.
            std::memcpy(b, &v, 4);
            bytes.insert(bytes.end(), b, b + 4);
        }
    };

    // Well-formed curves (clamped, repeating and ping-pong; plain and weighted keys) with gradients.
    fuzz_support::Seeds CurveSeeds()
    {
        fuzz_support::Seeds seeds;
        for (int form = 0; form < 3; ++form)
        {
            Writer w;
            // Two, three and four keys for forms 0, 1 and 2.
            const int keys = 2 + form;
            w.Byte(uint8_t(keys));
            w.Byte(uint8_t(form == 1 ? kInternalWrapModeRepeat : kInternalWrapModeClamp));
            w.Byte(uint8_t(form == 2 ? kInternalWrapModePingPong : kInternalWrapModeClamp));
            for (int k = 0; k < keys; ++k)
            {
                w.Float(float(k) * 0.5f);
                w.Float(k % 2 ? 1.0f : -0.25f);
                w.Float(0.5f);
                w.Float(-1.0f);
                w.Byte(uint8_t(form == 2 ? 3 : 0));
                w.Float(0.3333f);
                w.Float(0.25f);
            }
            // Times from -1.0 to 1.8 fall on both sides of the keys, which span at most 0 to 1.5,
            // so the wrap modes are exercised as well.
            for (int t = 0; t < 8; ++t)
                w.Float(float(t) * 0.4f - 1.0f);
            w.Byte(30);
            w.Float(0.7f);
            w.Float(1.5f);
            w.Float(2.5f);
            w.Float(0.0f);
            w.Float(0.8f);
            w.Float(2.0f);
            w.Float(1.2f);
            for (int k = 0; k < 10; ++k)
            {
                w.Float(k * 0.1f);
                w.Float(1.0f - k * 0.1f);
                w.Float(0.5f);
                w.Float(1.0f);
                w.Float(k * 0.11f);
                w.Float(1.0f);
                w.Float(k * 0.09f);
            }
            w.Byte(uint8_t(2 + form * 3));
            w.Byte(uint8_t(2 + form));
            w.Byte(uint8_t(form));
            w.Byte(1);
            seeds.push_back(w.bytes);
        }
        // Run parses the first bytes of any input as text too, so this seed reaches the colour
        // parser.
        seeds.push_back(fuzz_support::Bytes("#FF8000"));
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(CurveSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The volatile store makes the result observable, so the work behind it has to be done.
    volatile float sink = curve_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
