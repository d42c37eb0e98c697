// The package's shared small records: style counters, stack range copies, extents, the float tween,
// colour gradients and the callback list.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixRecords.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"

namespace
{
    // Checks the small records one by one, through their return values and public fields. The
    // tween reports through a delegate to a plain function, so its values are collected in this
    // global list, which a test has to clear before it counts on the contents. The callback list
    // and the lookup are run through longer sequences of adds and removals, because their later
    // answers depend on what earlier removals left behind.
    std::vector<float> g_tweened;
    void RecordTween(float value)
    {
        g_tweened.push_back(value);
    }
    // These two do nothing when called; the list tests need them just as distinct methods for
    // delegates to point to.
    void FirstCallback(float) {}
    void SecondCallback(float) {}

    using FloatCallback = LudexEngine::Events::Generic::LudexEventCallback<float>;

    class FontrixRecordsTest : public UiEventTests::UiEventTest
    {
    };
}

TEST_F(FontrixRecordsTest, StyleCountersCountByStyleBit)
{
    Fontrix::FNX_FontStyleCounters counters{};
    // Add and Remove take a style bit and return the new count of its counter.
    EXPECT_EQ(1, counters.Add(1));
    EXPECT_EQ(2, counters.Add(1));
    // Three removals against two additions: 2 goes to 1, then 0, and stays there.
    for (int i = 0; i < 3; ++i)
        counters.Remove(1);
    EXPECT_EQ(0, counters.bold) << "never below 0";
    EXPECT_EQ(0, counters.Add(8)) << "no counter for 8";
    EXPECT_EQ(0, counters.Remove(1024));
    for (int32_t bit : {2, 4, 64, 512, 128, 256})
        EXPECT_EQ(1, counters.Add(bit)) << bit;
    EXPECT_EQ(1, counters.highlight);
    EXPECT_EQ(1, counters.subscript);
    // The loop above left italic at 1, so 255 more additions make 256, which an 8-bit counter
    // holds as 0.
    for (int i = 0; i < 255; ++i)
        counters.Add(2);
    EXPECT_EQ(0, counters.italic) << "8-bit wrap";
    counters.uppercase = 4;
    counters.Clear();
    EXPECT_EQ(0, counters.superscript);
    EXPECT_EQ(0, counters.uppercase);
}

TEST_F(FontrixRecordsTest, RangeCopyFillsTheCachedArray)
{
    auto* source = ostrel::Array<int32_t>::New(6);
    for (int32_t i = 0; i < 6; ++i)
        (*source)[i] = 10 + i;
    ostrel::Ref<ostrel::Array<int32_t>> cached;
    // The cache starts out empty, so this call creates the array: 3 items from index 2 are 12, 13
    // and 14.
    ostrel::Array<int32_t>* copy = Fontrix::FNX_RangeCopy<int32_t>::Copy(cached, source, 2, 3);
    ASSERT_EQ(3, copy->Length());
    EXPECT_EQ(12, (*copy)[0]);
    EXPECT_EQ(14, (*copy)[2]);
    // The same array comes back with 10 and 11 in front and the old 14 behind them, so a user must
    // go by the count asked for and not by Length().
    EXPECT_EQ(copy, Fontrix::FNX_RangeCopy<int32_t>::Copy(cached, source, 0, 2)) << "long enough: kept";
    EXPECT_EQ(10, (*copy)[0]);
    EXPECT_EQ(14, (*copy)[2]) << "past count: untouched";
    // A null source is accepted when nothing is to be copied from it.
    EXPECT_EQ(copy, Fontrix::FNX_RangeCopy<int32_t>::Copy(cached, nullptr, 0, 0));
    // Items 4 to 6 are asked for, but the source ends at 5.
    EXPECT_THROW(Fontrix::FNX_RangeCopy<int32_t>::Copy(cached, source, 4, 3), ostrel::ManagedException);
}

TEST_F(FontrixRecordsTest, ExtentsTweenAndGradient)
{
    Fontrix::FNX_Extents extents;
    extents._ctor(LudexEngine::Vector2{-1.5f, 2}, LudexEngine::Vector2{3, 4.25f});
    System::String* text = extents.ToString();
    EXPECT_EQ(std::u16string(u"Min (-1.50, 2.00)   Max (3.00, 4.25)"),
        std::u16string(text->chars, size_t(text->length)));

    Fontrix::FNX_FloatTween tween{};
    tween.set_startValue(2);
    tween.set_targetValue(6);
    // A target is valid once a callback is attached; start and target values alone do not make it
    // so.
    EXPECT_FALSE(tween.ValidTarget());
    tween.TweenValue(0.5f);  // no event: nothing
    tween.AddOnChangedCallback(ostrel::NewDelegate<FloatCallback, &RecordTween>());
    EXPECT_TRUE(tween.ValidTarget());
    g_tweened.clear();
    // The fraction is clamped to 0..1 before blending from 2 to 6: 0.25 gives 3, 1.5 gives 6 and
    // -1 gives 2.
    for (float fraction : {0.25f, 1.5f, -1.0f})
        tween.TweenValue(fraction);
    EXPECT_EQ((std::vector<float>{3, 6, 2}), g_tweened);

    // The constructor with one colour spreads it over the corners; two opposite ones are looked at
    // here.
    auto* gradient = ostrel::New<Fontrix::FNX_ColorGradient>(LudexEngine::Color{0.5f, 0.25f, 1, 1});
    EXPECT_EQ(3, gradient->m_colorMode);
    EXPECT_EQ(0.25f, gradient->m_bottomRight.g);
    EXPECT_EQ(0.5f, gradient->m_topLeft.r);
}

TEST_F(FontrixRecordsTest, CallbackListKeepsOrderAndRemovesOnce)
{
    auto* list = ostrel::New<Fontrix::FNX_CallbackList>();
    FloatCallback* first = ostrel::NewDelegate<FloatCallback, &FirstCallback>();
    FloatCallback* second = ostrel::NewDelegate<FloatCallback, &SecondCallback>();
    FloatCallback* third = ostrel::NewDelegate<FloatCallback, &RecordTween>();
    EXPECT_TRUE(list->Add(first));
    EXPECT_TRUE(list->Add(second));
    EXPECT_FALSE(list->Add(first));
    EXPECT_TRUE(list->Add(third));
    EXPECT_TRUE(list->Remove(second));
    EXPECT_FALSE(list->Remove(second));
    // The removed callback leaves no gap in the array, and the others keep the order in which they
    // were added.
    ostrel::Array<System::MulticastDelegate*>* order = list->ToArray();
    ASSERT_EQ(2, order->Length());
    EXPECT_EQ(first, (*order)[0]);
    EXPECT_EQ(third, (*order)[1]);
    EXPECT_TRUE(list->Add(second)) << "removed, so added again at the end";
    EXPECT_EQ(3, list->get_Count());
    EXPECT_EQ(second, (*list->ToArray())[2]);
}

// Equal delegates are one callback: a new delegate for the same method finds the one added, while a
// combined delegate ending in that method (the same lookup key) stays a callback of its own.
TEST_F(FontrixRecordsTest, CallbackListMatchesEqualDelegates)
{
    auto* list = ostrel::New<Fontrix::FNX_CallbackList>();
    FloatCallback* first = ostrel::NewDelegate<FloatCallback, &FirstCallback>();
    // Its invocation list is the second callback, then the first, so it ends in the same method as
    // the delegate added alone.
    auto* combined = static_cast<FloatCallback*>(
        System::Delegate::Combine(ostrel::NewDelegate<FloatCallback, &SecondCallback>(), first));
    EXPECT_TRUE(list->Add(first));
    EXPECT_FALSE(list->Add(ostrel::NewDelegate<FloatCallback, &FirstCallback>())) << "equal to one in the list";
    EXPECT_TRUE(list->Add(combined));
    EXPECT_TRUE(list->Add(ostrel::NewDelegate<FloatCallback, &SecondCallback>()));
    EXPECT_EQ(3, list->get_Count());
    // The combined delegate shares the lookup key, so a removal by key alone could take the wrong
    // one.
    EXPECT_TRUE(list->Remove(ostrel::NewDelegate<FloatCallback, &FirstCallback>()));
    EXPECT_FALSE(list->Remove(first)) << "already gone";
    ostrel::Array<System::MulticastDelegate*>* left = list->ToArray();
    ASSERT_EQ(2, left->Length());
    EXPECT_EQ(combined, (*left)[0]);
    EXPECT_TRUE(list->Add(first)) << "its key's chain still finds the combined one after it";
    EXPECT_FALSE(list->Add(combined));
    EXPECT_TRUE(list->Remove(combined));
    EXPECT_TRUE(list->Remove(first));
    EXPECT_TRUE(list->Remove(ostrel::NewDelegate<FloatCallback, &SecondCallback>()));
    EXPECT_EQ(0, list->get_Count());
    // An emptied list gives an array of length 0, not null.
    EXPECT_EQ(0, list->ToArray()->Length());
}

// The package's lookup against a reference map: adds, replacements, removals and growth.
TEST_F(FontrixRecordsTest, LookupAgreesWithAReferenceMap)
{
    auto* lookup = ostrel::New<Fontrix::FNX_Lookup<int32_t>>();
    std::map<uint64_t, int32_t> reference;
    // A fixed seed repeats the same steps on each run, so a failure can be reproduced.
    std::mt19937_64 random(40138);
    for (int step = 0; step < 4000; ++step)
    {
        // At most 300 keys over 4,000 steps make repeats and removals of present keys frequent.
        // The factor copies the number into both 32-bit halves, 5 becoming 0x0000000500000005, so
        // a hash that xors the halves would put them all in one chain.
        const uint64_t key = random() % 300 * 0x100000001ull;
        // The step number as value tells a replaced entry from a stale one.
        const int32_t value = int32_t(step);
        switch (random() % 3)
        {
            case 0: lookup->set_Item(key, value), reference[key] = value; break;
            case 1: EXPECT_EQ(reference.erase(key) == 1, lookup->Remove(key)); break;
            default:
                // Add refuses a key that is present; the final comparison also shows that the
                // refused value was not stored.
                if (reference.count(key) == 0)
                    lookup->Add(key, value), reference[key] = value;
                else
                    EXPECT_THROW(lookup->Add(key, value), ostrel::ManagedException);
        }
    }
    EXPECT_EQ(int32_t(reference.size()), lookup->get_Count());
    // Walks the whole key range, so keys that were removed or never added are checked as well.
    for (uint64_t k = 0; k < 300; ++k)
    {
        int32_t value = -1;
        const auto it = reference.find(k * 0x100000001ull);
        ASSERT_EQ(it != reference.end(), lookup->TryGetValue(k * 0x100000001ull, &value)) << k;
        if (it != reference.end())
        {
            EXPECT_EQ(it->second, value);
        }
    }
}
