/*
 * Each decoder is called through one function that takes the whole input, returns a fresh byte
 * vector and reports bad input by throwing. Inflation runs on a private object that lives for one
 * call: its bit reader, read position and output carry on from block to block. Both Huffman block
 * types only prepare code tables and then share one symbol loop, while stored blocks copy whole
 * bytes. The two text decoders are free functions that keep no state between calls and pack
 * six-bit values in opposite bit orders.
 */
#pragma once

// Decoders written apart from the program's own code, from the format documents alone, so that
// the share code is checked against something that does not share its bugs: RFC 1951 raw
// inflate (stored, fixed and dynamic Huffman blocks), RFC 4648 base 64 (standard and URL-safe),
// and the framework's memory-block base-64 text ("<count>.<chars>", six bits per character from
// ".A..Za..z0..9+", least significant bits first).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace virn::test
{

class ReferenceInflate
{
public:
    // The inflated bytes; throws std::runtime_error on a malformed stream or past maxOut bytes.
    static std::vector<uint8_t> inflate(const std::vector<uint8_t>& in, size_t maxOut = size_t(1) << 28)
    {
        // The output belongs to the whole stream, not to a block, so a distance may reach back
        // into an earlier block.
        ReferenceInflate s(in, maxOut);
        int last = 0;
        do
        {
            last = s.bits(1);
            const int type = s.bits(2);
            if (type == 0)
                s.stored();
            else if (type == 1)
                s.fixed();
            else if (type == 2)
                s.dynamic();
            else
                throw std::runtime_error("reserved block type");
        } while (last == 0);
        return s.out;
    }

private:
    // A canonical code: count[n] is how many symbols have an n-bit code, and symbol lists them by
    // code length, then by value. No code is stored; decode() derives them from the counts.
    struct Huffman
    {
        std::vector<int> count = std::vector<int>(16, 0), symbol;
    };

    ReferenceInflate(const std::vector<uint8_t>& i, size_t m) : in(i), maxOut(m) {}

    // Takes the next bits, lowest first; need 0 gives 0 and reads nothing. A byte 0x05 yields 1
    // for bits(1), then 2 for bits(2), with five bits left over. Input is loaded only when short,
    // so fewer than 8 bits ever stay behind, which stored() relies on.
    int bits(int need)
    {
        long value = bitBuffer;
        while (bitCount < need)
        {
            if (pos >= in.size())
                throw std::runtime_error("out of input");
            value |= long(in[pos++]) << bitCount;
            bitCount += 8;
        }
        bitBuffer = int(value >> need);
        bitCount -= need;
        return int(value & ((1L << need) - 1));
    }

    // All output passes here, so the limit holds for every block type; exactly maxOut bytes still
    // pass. The byte comes by value because codes() hands in an element of out, which push_back
    // may reallocate.
    void put(uint8_t b)
    {
        if (out.size() >= maxOut)
            throw std::runtime_error("output over the limit");
        out.push_back(b);
    }

    void stored()
    {
        // A stored block starts on a byte boundary. The leftover bits belong to the byte before
        // pos, so dropping them is enough to align.
        bitBuffer = 0;
        bitCount = 0;
        if (pos + 4 > in.size())
            throw std::runtime_error("out of input");
        const unsigned len = in[pos] | (in[pos + 1] << 8);
        const unsigned nlen = in[pos + 2] | (in[pos + 3] << 8);
        pos += 4;
        // The second field is the complement of the first: length 5 comes with 0xfffa. The mask
        // removes the high bits that ~ sets in a wider unsigned.
        if (len != (~nlen & 0xffffu))
            throw std::runtime_error("stored length check");
        if (pos + len > in.size())
            throw std::runtime_error("out of input");
        for (unsigned i = 0; i < len; ++i)
            put(in[pos++]);
    }

    // Counting sort by code length. Lengths {2, 1, 0, 2} give offsets 0 for length 1 and 1 for
    // length 2, so symbol starts 1, 0, 3. Length 0 means an unused symbol and gets no place.
    static Huffman build(const std::vector<int>& lengths)
    {
        Huffman h;
        for (int len : lengths)
            h.count[size_t(len)]++;
        std::vector<int> offs(16, 0);
        for (int len = 1; len < 15; ++len)
            offs[size_t(len + 1)] = offs[size_t(len)] + h.count[size_t(len)];
        h.symbol.assign(lengths.size(), 0);
        for (size_t sym = 0; sym < lengths.size(); ++sym)
            if (lengths[sym] != 0)
                h.symbol[size_t(offs[size_t(lengths[sym])]++)] = int(sym);
        return h;
    }

    int decode(const Huffman& h)
    {
        // first is the lowest code of the current length and index its place in symbol. With the
        // lengths {2, 1, 0, 2}, bits 1, 1 miss at length 1; at length 2 code is 3, first 2 and
        // index 1, which gives symbol[2], that is 3.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len)
        {
            // One bit at a time, since Huffman codes arrive highest bit first, unlike the number
            // fields bits() reads whole.
            code |= bits(1);
            const int count = h.count[size_t(len)];
            if (code - count < first)
                return h.symbol[size_t(index + (code - first))];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw std::runtime_error("bad code");
    }

    void codes(const Huffman& lit, const Huffman& dist)
    {
        static const int lbase[] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
        static const int lext[] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
        static const int dbase[] = { 1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
        static const int dext[] = { 0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
        for (;;)
        {
            int sym = decode(lit);
            if (sym < 256)
                put(uint8_t(sym));
            else if (sym == 256)
                return;
            else
            {
                sym -= 257;
                if (sym >= 29)
                    throw std::runtime_error("bad length symbol");
                // The reads must keep this order: length extra bits, distance code, distance extra
                // bits. Symbol 266 becomes 9, so the length is 13 plus one extra bit.
                const int len = lbase[sym] + bits(lext[sym]);
                const int dsym = decode(dist);
                if (dsym >= 30)
                    throw std::runtime_error("bad distance symbol");
                const size_t d = size_t(dbase[dsym] + bits(dext[dsym]));
                if (d > out.size())
                    throw std::runtime_error("distance too far back");
                // Byte by byte, because the distance may be shorter than the length: distance 1
                // and length 5 repeat the last byte five times, each copy reading the one just
                // written.
                for (int i = 0; i < len; ++i)
                    put(out[out.size() - d]);
            }
        }
    }

    void fixed()
    {
        // Symbols 286 and 287 take part in the code although codes() rejects them; without them
        // the table would be incomplete.
        std::vector<int> lengths(288);
        for (int s = 0; s < 144; ++s)
            lengths[size_t(s)] = 8;
        for (int s = 144; s < 256; ++s)
            lengths[size_t(s)] = 9;
        for (int s = 256; s < 280; ++s)
            lengths[size_t(s)] = 7;
        for (int s = 280; s < 288; ++s)
            lengths[size_t(s)] = 8;
        // Only 30 distance codes are given, so the five-bit patterns 30 and 31 match nothing and
        // decode() throws.
        codes(build(lengths), build(std::vector<int>(30, 5)));
    }

    void dynamic()
    {
        static const int order[] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
        const int nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
        std::vector<int> lengths(19, 0);
        // Code lengths come in this fixed order; those not sent stay 0, unused.
        for (int i = 0; i < ncode; ++i)
            lengths[size_t(order[i])] = bits(3);
        const auto lencode = build(lengths);
        // Literal and distance lengths form one run, so a repeat may cross from the first table
        // into the second. They are split only once all are read.
        lengths.assign(size_t(nlen + ndist), 0);
        for (int index = 0; index < nlen + ndist;)
        {
            int sym = decode(lencode);
            if (sym < 16)
            {
                lengths[size_t(index++)] = sym;
                continue;
            }
            int len = 0, repeat = 0;
            if (sym == 16)
            {
                if (index == 0)
                    throw std::runtime_error("repeat with no first length");
                len = lengths[size_t(index - 1)];
                // Two extra bits give 3 to 6 copies of the previous length; the other two symbols
                // repeat zero, 3 to 10 or 11 to 138 times.
                repeat = 3 + bits(2);
            }
            else if (sym == 17)
                repeat = 3 + bits(3);
            else
                repeat = 11 + bits(7);
            if (index + repeat > nlen + ndist)
                throw std::runtime_error("too many lengths");
            while (repeat-- > 0)
                lengths[size_t(index++)] = len;
        }
        codes(build({ lengths.begin(), lengths.begin() + nlen }), build({ lengths.begin() + nlen, lengths.end() }));
    }

    // A reference, not a copy: the caller's vector must outlive the object, as it does within
    // inflate().
    const std::vector<uint8_t>& in;
    const size_t maxOut;
    size_t pos = 0;
    int bitBuffer = 0, bitCount = 0;
    std::vector<uint8_t> out;
};

// RFC 4648 base 64, either alphabet, "=" fill optional; throws on any other character.
inline std::vector<uint8_t> referenceBase64(const std::string& text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+' || c == '-')
            return 62;
        if (c == '/' || c == '_')
            return 63;
        throw std::runtime_error("not a base-64 character");
    };
    std::vector<uint8_t> out;
    unsigned acc = 0;
    int have = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        // Only the low "have" bits are still unread; older ones shift out of the top harmlessly.
        // "TWE=" gives 0x4D and 0x61, and the last two bits are dropped.
        acc = (acc << 6) | unsigned(value(c));
        have += 6;
        if (have >= 8)
        {
            have -= 8;
            out.push_back(uint8_t((acc >> have) & 0xffu));
        }
    }
    return out;
}

// The framework's memory-block text: "<count>.<chars>"; bit i of the data is bit (i % 6) of
// character i / 6.
inline std::vector<uint8_t> referenceMemoryBlockBase64(const std::string& text)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // The first dot ends the count; any later dot is data with the value 0.
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        throw std::runtime_error("no count");
    const size_t count = std::stoul(text.substr(0, dot));
    std::vector<uint8_t> out(count, 0);
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto v = alphabet.find(text[i]);
        if (v == std::string::npos)
            throw std::runtime_error("not in the alphabet");
        // Characters can carry more bits than count bytes need: one byte takes two characters, 12
        // bits, and the last four are ignored. Text that ends early leaves the remaining bytes
        // zero.
        for (int b = 0; b < 6; ++b, ++bit)
            if (((v >> b) & 1u) != 0 && bit / 8 < count)
                out[bit / 8] |= uint8_t(1u << (bit % 8));
    }
    return out;
}

} // namespace virn::test
