#include "MyBitString.h"

#include <cstring>

BitString::BitString(const BitSubString &view)
{
    grow_to(view.length());
    for (int k = 0; k < view.length(); ++k)
        if (view.test(k)) set(k);
}

void BitString::grow_to(int len)
{
    if (len <= length_) return;
    words_.resize(static_cast<std::size_t>((len + 63) >> 6), 0);
    length_ = len;
}

void BitString::set(int i)
{
    grow_to(i + 1);
    words_[i >> 6] |= std::uint64_t{1} << (i & 63);
}

void BitString::clear(int i)
{
    grow_to(i + 1);
    words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
}

void BitString::invert(int i)
{
    grow_to(i + 1);
    words_[i >> 6] ^= std::uint64_t{1} << (i & 63);
}

BitSubString BitString::at(int start, int len)
{
    if (start < 0 || len < 1 || start > length_ - len) return {};
    return {this, start, len};
}

bool BitString::operator==(const BitString &other) const
{
    // Bits past the length are always kept clear, so whole words compare.
    return length_ == other.length_ && words_ == other.words_;
}

void BitString::replace_run(int start, int len, const BitString &source)
{
    // Equal lengths: overwrite in place, the string keeps its length.
    if (source.length() == len) {
        for (int k = 0; k < len; ++k)
            if (source.test(k)) set(start + k); else clear(start + k);
        return;
    }
    // Otherwise splice: the bits before the run, the source, then the bits after the run.
    BitString result;
    int out = 0;
    auto append = [&result, &out](int bit) {
        if (bit) result.set(out); else result.clear(out);
        ++out;
    };
    for (int k = 0; k < start; ++k) append(test(k));
    for (int k = 0; k < source.length(); ++k) append(source.test(k));
    for (int k = start + len; k < length_; ++k) append(test(k));
    *this = result;
}

BitSubString &BitSubString::operator=(const BitString &source)
{
    if (target_) target_->replace_run(start_, length_, source);
    return *this;
}

BitSubString &BitSubString::operator=(const BitSubString &source)
{
    // The source bits are copied out first, so a view may be written from a view of the same string.
    if (target_ && length_ > 0 && start_ < target_->length()) target_->replace_run(start_, length_, BitString(source));
    return *this;
}

MyBitString atoMyBitString(const char *text, char set_char)
{
    MyBitString genome;
    const int len = static_cast<int>(std::strlen(text));
    if (len > 0) genome.clear(len - 1);  // one allocation for the whole text
    for (int k = 0; k < len; ++k) {
        if (text[k] == set_char) genome.set(k); else genome.clear(k);
    }
    return genome;
}
