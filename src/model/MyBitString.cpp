#include "MyBitString.h"

#include <algorithm>
#include <cstring>

BitString::BitString(const BitSubString &view)
{
    grow_to(view.length());
    for (int k = 0; k < length_; k += 64) words_[static_cast<std::size_t>(k >> 6)] = view.bits_at(k, std::min(64, length_ - k));
}

std::uint64_t BitString::bits_at_one_by_one(int start, int width) const
{
    std::uint64_t bits = 0;
    for (int k = 0; k < width; ++k) bits |= static_cast<std::uint64_t>(test(start + k)) << k;
    return bits;
}

void BitString::put_bits(int start, int width, std::uint64_t bits)
{
    const std::size_t w = static_cast<std::size_t>(start) >> 6;
    const int offset = start & 63;
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    words_[w] = (words_[w] & ~(mask << offset)) | (bits << offset);
    if (offset + width > 64) {
        const int spilled = 64 - offset;
        words_[w + 1] = (words_[w + 1] & ~(mask >> spilled)) | (bits >> spilled);
    }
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
    // Equal lengths: overwrite in place, 64 bits at a time; a run reaching outside the string is
    // written bit by bit, which grows the string.
    if (source.length() == len) {
        if (start >= 0 && start <= length_ - len) {
            for (int k = 0; k < len; k += 64) {
                const int width = std::min(64, len - k);
                put_bits(start + k, width, source.bits_at(k, width));
            }
        } else {
            for (int k = 0; k < len; ++k)
                if (source.test(k)) set(start + k); else clear(start + k);
        }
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
    genome.grow_to(len);
    for (int k = 0; k < len; ++k)
        genome.words_[static_cast<std::size_t>(k >> 6)] |= static_cast<std::uint64_t>(text[k] == set_char) << (k & 63);
    return genome;
}
