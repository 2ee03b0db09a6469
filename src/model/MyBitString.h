// The genome: a general bit string with value semantics (BitString), short-lived views into it
// (BitSubString) for exchanging runs of bits, and the genome type MyBitString that adds integer
// field decoding and construction from text.
#pragma once

#include <cstdint>
#include <vector>

class BitSubString;
class MyBitString;

// A string of bits numbered from 0. Setting a bit past the end grows the string.
class BitString {
public:
    BitString() = default;
    explicit BitString(const BitSubString &view);

    int length() const { return length_; }

    // 1 if bit i exists and is set, otherwise 0; never fails.
    int test(int i) const
    {
        if (i < 0 || i >= length_) return 0;
        return static_cast<int>((words_[i >> 6] >> (i & 63)) & 1u);
    }
    void set(int i);
    void clear(int i);
    void invert(int i);

    // Bits start .. start + width - 1 (width 0 to 64) as an unsigned number, bit `start` the lowest;
    // bits outside the string read as 0, as test reads them.
    std::uint64_t bits_at(int start, int width) const
    {
        if (width <= 0) return 0;
        if (start < 0 || start > length_ - width) return bits_at_one_by_one(start, width);
        // Inside the string: one word, or the end of one and the start of the next.
        const std::size_t w = static_cast<std::size_t>(start) >> 6;
        const int offset = start & 63;
        std::uint64_t bits = words_[w] >> offset;
        if (offset + width > 64) bits |= words_[w + 1] << (64 - offset);
        return width == 64 ? bits : bits & ((std::uint64_t{1} << width) - 1);
    }

    // A view of bits start .. start + len - 1, or an empty view when that range does not fit.
    BitSubString at(int start, int len);

    bool operator==(const BitString &other) const;

private:
    friend class BitSubString;
    friend MyBitString atoMyBitString(const char *text, char set_char);
    void grow_to(int len);
    std::uint64_t bits_at_one_by_one(int start, int width) const;
    // Writes the `width` low bits of `bits` over bits start .. start + width - 1, all inside the string.
    void put_bits(int start, int width, std::uint64_t bits);
    void replace_run(int start, int len, const BitString &source);

    std::vector<std::uint64_t> words_;
    int length_ = 0;
};

// A view of a run of bits in a BitString. Assigning to a view writes into the viewed string.
class BitSubString {
public:
    BitSubString() = default;
    BitSubString(BitString *target, int start, int len) : target_(target), start_(start), length_(len) {}
    BitSubString(const BitSubString &) = default;

    bool empty() const { return target_ == nullptr; }
    int start() const { return start_; }
    int length() const { return length_; }
    int test(int k) const { return target_ ? target_->test(start_ + k) : 0; }
    std::uint64_t bits_at(int k, int width) const { return target_ ? target_->bits_at(start_ + k, width) : 0; }

    // Writes the source's bits into the viewed run. Equal lengths overwrite in place; otherwise the
    // run is replaced and the viewed string's length changes by the difference.
    BitSubString &operator=(const BitString &source);
    BitSubString &operator=(const BitSubString &source);

private:
    BitString *target_ = nullptr;
    int start_ = 0;
    int length_ = 0;
};

// The genome type: 1514 bits in the population, shorter slices during development.
class MyBitString : public BitString {
public:
    MyBitString() = default;
    explicit MyBitString(const BitSubString &view) : BitString(view) {}

    // Unsigned field of `width` bits (at most 31) starting at `start`, least significant bit first;
    // bits past the end read as 0.
    int value_at(int start, int width) const { return static_cast<int>(bits_at(start, width)); }
};

// Builds a genome from text, one bit per character before the first NUL: `set_char` gives a set
// bit, any other character a clear bit.
MyBitString atoMyBitString(const char *text, char set_char);
