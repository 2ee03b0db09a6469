/*
 * Checks bit strings and the views that at() gives into them: reading numbers, growing, parsing
 * text, copying, and assigning through a view. Most tests build a string from text with bits(),
 * act on it, and turn it back with text_of(), so results compare as plain text. The length 1514
 * recurs because it is no multiple of 64: 23 whole words cover 1472 bits and 42 are left over. The
 * last test works out its expected values from a std::string, one character per bit, instead of
 * asking the class.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/MyBitString.h"

namespace {

MyBitString bits(const std::string &text) { return atoMyBitString(text.c_str(), '1'); }

std::string text_of(const BitString &b)
{
    std::string s;
    for (int i = 0; i < b.length(); ++i) s += b.test(i) ? '1' : '0';
    return s;
}

// Since 7 % 3 is 1, the set bits are exactly the multiples of 3: "100100...". Bit 0 is therefore
// set and the last one, 1513, is clear, which the tests below rely on.
MyBitString genome_1514()
{
    std::string s;
    for (int i = 0; i < 1514; ++i) s += (i * 7 % 3 == 0) ? '1' : '0';
    return bits(s);
}

}  // namespace

TEST(BitString, ValueAtReadsLeastSignificantBitFirst)
{
    MyBitString g = bits("101100");
    // Bits 0, 2 and 3 are set, giving 1 + 4 + 8 = 13. From bit 2, the three bits 1, 1, 0 give 1 +
    // 2 = 3.
    EXPECT_EQ(g.value_at(0, 6), 13);
    EXPECT_EQ(g.value_at(2, 3), 3);
    EXPECT_EQ(g.value_at(0, 0), 0);
    EXPECT_EQ(g.value_at(0, -3), 0);
    // Bits past the end count as clear.
    MyBitString all = bits(std::string(1514, '1'));
    // Only bits 1510 to 1513 exist, so the eight-bit read yields 1 + 2 + 4 + 8.
    EXPECT_EQ(all.value_at(1510, 8), 15);
}

TEST(BitString, TestNeverFailsOutsideTheString)
{
    MyBitString g = bits(std::string(1514, '1'));
    EXPECT_EQ(g.test(1514), 0);
    EXPECT_EQ(g.test(-1), 0);
    EXPECT_EQ(g.test(1513), 1);
}

TEST(BitString, SetClearInvertGrowTheString)
{
    MyBitString g = genome_1514();
    // Even clearing a bit past the end lengthens the string, up to and including that index, and
    // the bits in between come out clear.
    g.clear(2000);
    EXPECT_EQ(g.length(), 2001);
    for (int i = 1514; i <= 2000; ++i) ASSERT_EQ(g.test(i), 0) << i;

    MyBitString h = genome_1514();
    // The last existing index: the bit changes from 0 to 1 without any growth.
    h.set(1513);
    EXPECT_EQ(h.length(), 1514);
    EXPECT_EQ(h.test(1513), 1);

    MyBitString e;
    // The empty string first grows to four clear bits, then bit 3 flips. The second flip clears it
    // again but does not shorten the string.
    e.invert(3);
    EXPECT_EQ(text_of(e), "0001");
    e.invert(3);
    EXPECT_EQ(text_of(e), "0000");
}

TEST(BitString, TextForm)
{
    // Each character up to the NUL yields one bit, and any character but the chosen one counts as
    // 0 instead of being skipped. The literal with the NUL is split in two because "\0111" would
    // be read as the octal escape \011 followed by '1'.
    struct Case {
        const char *text;
        std::string bits;
    } cases[] = {
        {"", ""},
        {"10a1", "1001"},
        {"110\0" "111", "110"},  // NUL ends the text
        {"\n1\r", "010"},
    };
    for (const Case &c : cases) {
        MyBitString g = atoMyBitString(c.text, '1');
        EXPECT_EQ(text_of(g), c.bits) << c.text;
    }
    EXPECT_EQ(text_of(atoMyBitString("xyx", 'x')), "101");
}

TEST(BitString, EmptyViews)
{
    MyBitString g = genome_1514();
    const MyBitString before = g;
    // A range that does not fit entirely is not clipped: 1500 + 20 passes 1514, so the view is
    // empty although 14 of its bits exist.
    struct Range {
        int start, len;
    } empty[] = {{1500, 20}, {0, 0}, {-1, 5}, {1514, 1}, {0, -2}};
    for (const Range &r : empty) {
        BitSubString v = g.at(r.start, r.len);
        EXPECT_TRUE(v.empty());
        EXPECT_EQ(MyBitString(v).length(), 0);
        // Assigning to an empty view must neither write nor insert anything, even though the
        // source has five bits.
        v = bits("11111");
        EXPECT_TRUE(g == before) << r.start << "," << r.len;
    }
    BitSubString whole = g.at(0, 1514);
    EXPECT_FALSE(whole.empty());
    EXPECT_TRUE(MyBitString(whole) == g);
    EXPECT_EQ(text_of(MyBitString(g.at(1510, 4))), text_of(g).substr(1510));
}

TEST(BitString, CopiesAreIndependent)
{
    MyBitString source = genome_1514();
    MyBitString target = bits("1");
    target = source;
    target.invert(0);
    // If the two strings shared storage, the flip would show in both and the bits would be equal.
    EXPECT_NE(source.test(0), target.test(0));
    MyBitString copy(source);
    copy.invert(5);
    EXPECT_NE(source.test(5), copy.test(5));
    EXPECT_EQ(source.length(), 1514);
}

TEST(BitString, WritingIntoViews)
{
    // Equal lengths overwrite in place.
    MyBitString g = genome_1514();
    const std::string before = text_of(g);
    g.at(0, 5) = bits("01010");
    EXPECT_EQ(g.length(), 1514);
    EXPECT_EQ(text_of(g), "01010" + before.substr(5));

    // Unequal lengths splice: bits before, the source, bits after.
    struct Case {
        // For the second case, bit 0 is kept, bits 1 to 4 give way to "1", and bit 5 follows, so
        // the length becomes 6 - 4 + 1 = 3.
        std::string target;
        int start, len;
        std::string source, result;
    } cases[] = {
        {"000000", 2, 2, "111", "0011100"},
        {"000000", 1, 4, "1", "010"},
        {"101", 0, 3, "", ""},  // an empty source removes the run
    };
    for (const Case &c : cases) {
        MyBitString t = bits(c.target);
        t.at(c.start, c.len) = bits(c.source);
        EXPECT_EQ(text_of(t), c.result) << c.target << " <- " << c.source;
    }

    // View = view across strings, and within one string as if the source were copied out first.
    MyBitString a = bits("000000"), b = bits("111111");
    a.at(0, 3) = b.at(0, 3);
    EXPECT_EQ(text_of(a), "111000");
    MyBitString s = bits("110000");
    s.at(1, 2) = s.at(0, 2);
    EXPECT_EQ(text_of(s), "111000");
    MyBitString splice = bits("1100");
    // The source covers the bit being replaced: "1100" takes the place of bit 0 and the old tail
    // "100" follows, seven bits in all.
    splice.at(0, 1) = splice.at(0, 4);
    EXPECT_EQ(text_of(splice), "1100100");

    // A crossover-style swap of prefixes keeps both lengths.
    MyBitString x = bits("1111"), y = bits("0000");
    // The prefix has to be copied into a string of its own, as a view of x would show the bits
    // just taken from y.
    BitString saved(x.at(0, 2));
    x.at(0, 2) = y.at(0, 2);
    y.at(0, 2) = saved;
    EXPECT_EQ(text_of(x), "0011");
    EXPECT_EQ(text_of(y), "1100");
}

// The word-at-a-time reads and writes against the same done one bit at a time, over runs that start
// and end on every side of word boundaries, in a string whose length is not a whole word.
TEST(BitString, WordReadsAndWritesMatchBitByBit)
{
    std::string text;
    // The i / 5 term makes the pattern repeat after 35 bits instead of 7, so neighbouring 64-bit
    // words differ and a read from the wrong word can show.
    for (int i = 0; i < 1514; ++i) text += ((i * 37 + i / 5) % 7 < 3) ? '1' : '0';
    const MyBitString g = bits(text);
    const auto bit_of = [&text](int i) { return i >= 0 && i < static_cast<int>(text.size()) && text[i] == '1'; };
    const int starts[] = {-3, 0, 1, 63, 64, 65, 127, 700, 1450, 1451, 1513, 1514, 1600};
    const int widths[] = {0, 1, 7, 31, 33, 63, 64};
    for (const int start : starts)
        for (const int width : widths) {
            std::uint64_t expected = 0;
            // Bit start + k carries the weight 2^k. The cast comes before the shift because k
            // reaches 63, too far for an int.
            for (int k = 0; k < width; ++k) expected |= static_cast<std::uint64_t>(bit_of(start + k)) << k;
            ASSERT_EQ(g.bits_at(start, width), expected) << start << "+" << width;
            // Up to 31 bits fit a non-negative int; wider reads are checked through bits_at()
            // alone.
            if (width <= 31) {
                ASSERT_EQ(g.value_at(start, width), static_cast<int>(expected)) << start << "+" << width;
            }
        }

    const int lengths[] = {1, 5, 63, 64, 65, 130, 700, 1514};
    for (const int start : starts)
        for (const int len : lengths) {
            MyBitString target = bits(text);
            BitSubString view = target.at(start, len);
            // Skips starts outside the string and runs past its end: 1450 + 64 = 1514 just fits,
            // 1451 + 64 does not. It also keeps a negative start from reaching the casts to size_t
            // below.
            if (view.empty()) continue;
            ASSERT_EQ(text_of(MyBitString(view)), text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len)));
            std::string source_text;
            for (int k = 0; k < len; ++k) source_text += (k % 3 == 1) ? '1' : '0';
            view = bits(source_text);
            std::string expected = text;
            expected.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(len), source_text);
            ASSERT_EQ(text_of(target), expected) << start << "+" << len;
        }
}
