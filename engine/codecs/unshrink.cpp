/*
 * Decodes Shrink data: LZW codes of 9 up to 13 bits whose dictionary is a tree of parent links in
 * TShrinkTables. The string of each code is gathered by walking its parents onto a stack, then
 * emitted reversed into a 32 KB block that is passed to Out. A new entry then takes the next code
 * from a free list collected in ascending order. Code 256 is an escape: the code after it either
 * widens the codes or frees the current leaves, after which the free list is rebuilt.
 */
#include "engine/codecs/unshrink.h"

#include <memory>
#include <vector>

#include "engine/core/messages.h"

namespace bramble {

namespace {

constexpr unsigned kCodes = 8192;   // 13-bit codes
constexpr unsigned kFirstFree = 257;
constexpr unsigned kMaxWidth = 13;
constexpr size_t kOutBlock = 32768;

struct TShrinkTables {
    int32_t parent[kCodes];  // -1: free (or a character)
    uint8_t value[kCodes];
    // Counts how many codes name this one as parent; PartialClear treats zero as a leaf.
    uint16_t children[kCodes];
    uint16_t freeCodes[kCodes];  // ascending
    unsigned freeCount = 0;
    // Index into freeCodes of the next code to hand out; once it reaches freeCount, no entry is
    // made until a clear.
    unsigned freeNext = 0;
    // Holds the bytes of a string last first, as the parent walk finds them.
    uint8_t stack[kCodes];

    TShrinkTables() {
        for (unsigned i = 0; i < kCodes; ++i) {
            parent[i] = -1;
            value[i] = static_cast<uint8_t>(i);
            children[i] = 0;
        }
        CollectFree();
    }

    void CollectFree() {
        freeCount = freeNext = 0;
        for (unsigned i = kFirstFree; i < kCodes; ++i)
            if (parent[i] < 0) freeCodes[freeCount++] = static_cast<uint16_t>(i);
    }

    // Frees every code that was a leaf when the clear came; a parent that
    // loses its last child now stays until the next clear.
    void PartialClear() {
        std::vector<uint16_t> leaves;
        for (unsigned i = kFirstFree; i < kCodes; ++i)
            if (parent[i] >= 0 && children[i] == 0) leaves.push_back(static_cast<uint16_t>(i));
        for (uint16_t code : leaves) {
            int32_t p = parent[code];
            if (children[p]) --children[p];
            parent[code] = -1;
        }
        CollectFree();
    }
};

}  // namespace

void Unshrink(TZipInput& In, TZipOutput& Out) {
    TZipCommon& c = In.Owner();
    int64_t left = Out.Expected();
    if (left <= 0) return;
    if (In.Remaining() == 0 && In.Next == In.End) ZipDecodeError(c, kBadBlock);  // not one code

    auto t = std::make_unique<TShrinkTables>();
    std::vector<uint8_t> out(kOutBlock);
    size_t used = 0;
    auto put = [&](uint8_t b) {
        out[used++] = b;
        --left;
        if (used == kOutBlock) {
            Out.Write(out.data(), used);
            used = 0;
        }
    };

    unsigned width = 9;
    unsigned prev = In.ZipGetBits(width);
    if (prev > 255) ZipDecodeError(c, kBadBlock);  // the first code must be a character
    put(static_cast<uint8_t>(prev));

    while (left > 0) {
        unsigned code = In.ZipGetBits(width);
        if (code == 256) {
            unsigned control = In.ZipGetBits(width);
            if (control == 1) {
                if (width == kMaxWidth) ZipDecodeError(c, kBadBlock);
                ++width;
            } else if (control == 2) {
                t->PartialClear();
            } else {
                ZipDecodeError(c, kBadBlock);
            }
            continue;
        }

        // A code not yet defined is the previous string and its first byte.
        bool undefined = code >= kFirstFree && t->parent[code] < 0;
        // For example, with prev = 300 and code = 400 not yet made, the string of 300 is emitted,
        // then its first byte again.
        unsigned walk = undefined ? prev : code;
        unsigned sp = 0;
        while (walk >= kFirstFree) {
            if (t->parent[walk] < 0) ZipDecodeError(c, kBadBlock);  // a string through a freed code
            if (sp == kCodes) {
                // What was decoded so far is written out before the error is raised.
                Out.Write(out.data(), used);
                ZipDecodeError(c, kStackOverflow);
            }
            t->stack[sp++] = t->value[walk];
            walk = static_cast<unsigned>(t->parent[walk]);
        }
        // Reaching 256 means the chain ended on the escape code; a full stack leaves no room for
        // the root character.
        if (walk == 256 || sp == kCodes) {
            Out.Write(out.data(), used);
            ZipDecodeError(c, walk == 256 ? kBadBlock : kStackOverflow);
        }
        t->stack[sp++] = static_cast<uint8_t>(walk);
        uint8_t first = t->stack[sp - 1];
        while (sp > 0 && left > 0) put(t->stack[--sp]);
        if (undefined && left > 0) put(first);

        if (t->freeNext < t->freeCount) {
            unsigned n = t->freeCodes[t->freeNext++];
            // The entry is prev's string plus the first byte of the current string, which is the
            // root left at the bottom of the stack.
            t->parent[n] = static_cast<int32_t>(prev);
            t->value[n] = first;
            ++t->children[prev];
        }
        prev = code;
    }
    Out.Write(out.data(), used);
}

}  // namespace bramble
