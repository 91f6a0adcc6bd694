/*
 * Codes entries in the -lh1- form: an LZSS scheme over a 4096-byte ring whose literals and match
 * lengths share one adaptive Huffman tree, with a match's position sent as a fixed code for its
 * upper six bits and six plain bits below. The encoder reads input in 32768-byte blocks through
 * the owner's ReadHook, keeps binary search trees of ring positions to find the longest, nearest
 * match, and writes through TLzhBitOutput. The decoder reads through TLzhBitInput and rebuilds the
 * same ring. Both sides start from a ring of spaces at the same offset and update their trees
 * after every symbol in the same order, which keeps the codes in step.
 */
#include "engine/codecs/lzhuf.h"

#include <array>
#include <cstring>
#include <vector>

#include "engine/codecs/lzhbase.h"
#include "engine/codecs/lzhbits.h"
#include "engine/codecs/zipmethod.h"
#include "engine/core/messages.h"

namespace bramble {

namespace {

constexpr int N = 4096;                        // ring buffer
constexpr int F = 60;                          // longest match
constexpr int kThreshold = 2;                  // matches of 3 or more are coded
constexpr int NIL = N;                         // no node
// A symbol c at or above 256 stands for a match of c - 253 bytes: 256 is length 3 and 313 is
// length 60.
constexpr int kChars = 256 - kThreshold + F;   // 314 symbols: bytes, then lengths 3..60
constexpr int T = 2 * kChars - 1;              // tree nodes
constexpr int R = T - 1;                       // the root
constexpr uint16_t kMaxFreq = 0x8000;
// The first byte goes to ring index 4036 and everything before it is spaces, so an early match may
// copy spaces on both sides.
constexpr int kStart = N - F;                  // where coding starts in the ring
constexpr int64_t kBlock = 32768;

// The fixed code of a position's upper six bits: lengths 3 (1 value), 4 (3),
// 5 (8), 6 (12), 7 (24), 8 (16), codes assigned in value order. Code[v] is
// the code left-aligned in 8 bits; the decoder's tables map the next 8 bits
// to the value and its length.
struct TPositionCode {
    uint8_t Code[64] = {};
    uint8_t Length[64] = {};
    uint8_t Value[256] = {};
    uint8_t ValueLength[256] = {};
};

// Walks the values in order and gives each the next code of its length: value 0 gets code 000,
// covering 32 of the 256 8-bit indexes, and value 1 gets 0010, covering 16; the spans add up to
// 256 over 64 values, so every 8-bit index decodes.
constexpr TPositionCode MakePositionCode() {
    TPositionCode p;
    const int perLength[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
    int v = 0, start = 0;
    for (int len = 3; len <= 8; ++len) {
        for (int k = 0; k < perLength[len]; ++k, ++v) {
            p.Code[v] = static_cast<uint8_t>(start);
            p.Length[v] = static_cast<uint8_t>(len);
            const int span = 1 << (8 - len);
            for (int i = 0; i < span; ++i) {
                p.Value[start + i] = static_cast<uint8_t>(v);
                p.ValueLength[start + i] = static_cast<uint8_t>(len);
            }
            start += span;
        }
    }
    return p;
}

constexpr TPositionCode kPosition = MakePositionCode();

// The adaptive Huffman tree both sides keep. Nodes are ordered by
// frequency; siblings stand side by side, Son[n] naming the first of the
// pair, and a leaf holding symbol c has Son = c + T. Parent[T + c] is the
// leaf of symbol c.
class TAdaptiveTree {
public:
    // Starts every symbol at count 1, then pairs nodes 0,1, then 2,3 and so on into parents from
    // index 314 up, so the root lands at 626.
    TAdaptiveTree() {
        for (int i = 0; i < kChars; ++i) {
            freq_[i] = 1;
            son_[i] = static_cast<uint16_t>(i + T);
            parent_[i + T] = static_cast<uint16_t>(i);
        }
        for (int i = 0, j = kChars; j <= R; i += 2, ++j) {
            freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
            son_[j] = static_cast<uint16_t>(i);
            parent_[i] = parent_[i + 1] = static_cast<uint16_t>(j);
        }
        freq_[T] = 0xFFFF;  // stops the search for a larger node
        // A parent of 0 ends Update's climb once the root has been counted.
        parent_[R] = 0;
    }

    int Root() const { return son_[R]; }
    int Son(int n) const { return son_[n]; }
    int LeafOf(int symbol) const { return parent_[symbol + T]; }
    int Parent(int n) const { return parent_[n]; }

    // Counts symbol c once more, keeping the nodes ordered.
    void Update(int c) {
        // Halving first keeps the root's count, and with it every count, within 16 bits.
        if (freq_[R] == kMaxFreq) Rebuild();
        int n = parent_[c + T];
        do {
            const uint16_t k = ++freq_[n];
            int l = n + 1;
            // The order breaks only when the new count passes the next node's; the 0xFFFF sentinel
            // at index T stops the scan.
            if (k > freq_[l]) {
                // Trade places with the last node of a smaller frequency.
                while (k > freq_[++l]) {
                }
                --l;
                freq_[n] = freq_[l];
                freq_[l] = k;
                // Swaps the two subtrees by exchanging their Son entries and repointing the
                // children's parents; a leaf child (Son at or above T) has a single entry to fix,
                // an internal pair has two.
                const int i = son_[n];
                parent_[i] = static_cast<uint16_t>(l);
                if (i < T) parent_[i + 1] = static_cast<uint16_t>(l);
                const int j = son_[l];
                son_[l] = static_cast<uint16_t>(i);
                parent_[j] = static_cast<uint16_t>(n);
                if (j < T) parent_[j + 1] = static_cast<uint16_t>(n);
                son_[n] = static_cast<uint16_t>(j);
                // The climb goes on from the node's new place, so the ancestors counted are those
                // of the leaf's new position.
                n = l;
            }
            n = parent_[n];
        } while (n != 0);
    }

private:
    // Halves every leaf's frequency (rounding up) and builds the tree anew.
    void Rebuild() {
        int j = 0;
        for (int i = 0; i < T; ++i) {
            // Gathers the leaves, in their current order, into the low indexes; (f + 1) / 2 keeps
            // every count at least 1, so 3 becomes 2 and 1 stays 1.
            if (son_[i] >= T) {
                freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
                son_[j] = son_[i];
                ++j;
            }
        }
        // Pairs the nodes from the bottom, two at a time, and inserts each sum after the last node
        // whose count is no larger, shifting the rest up to keep the order.
        for (int i = 0, n = kChars; n < T; i += 2, ++n) {
            const uint16_t f = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
            int k = n - 1;
            while (f < freq_[k]) --k;
            ++k;
            std::memmove(&freq_[k + 1], &freq_[k], static_cast<size_t>(n - k) * sizeof freq_[0]);
            freq_[k] = f;
            std::memmove(&son_[k + 1], &son_[k], static_cast<size_t>(n - k) * sizeof son_[0]);
            son_[k] = static_cast<uint16_t>(i);
        }
        // Rebuilds every parent link from Son: both nodes of an internal pair, and the single
        // entry of a leaf.
        for (int i = 0; i < T; ++i) {
            const int k = son_[i];
            parent_[k] = static_cast<uint16_t>(i);
            if (k < T) parent_[k + 1] = static_cast<uint16_t>(i);
        }
    }

    uint16_t freq_[T + 1];
    uint16_t parent_[T + kChars];
    uint16_t son_[T];
};

// ---- decoding -------------------------------------------------------------

// The decoded bytes leave through the base's window, a block of output
// beside the ring.
class TLh1Decoder final : public TLzhDecoderBase {
public:
    TLh1Decoder(TZipCommon& Owner, TStream* Input, TStream* Output, int64_t PackedSize, int64_t UnpackedSize,
                int64_t ArchiveTotal)
        : TLzhDecoderBase(Owner, Output, 16, UnpackedSize, ArchiveTotal, kBlock),
          in_(Owner, Input, PackedSize, false) {
        std::memset(ring_, ' ', sizeof ring_);
    }

private:
    int DecodeChar() {
        // Refill leaves at least 56 bits, and the walk takes at most 32 before dropping them and
        // refilling, so every bit it reads is in the register.
        if (in_.Count() < 32) in_.Refill();
        int c = tree_.Root();
        int depth = 0;
        uint64_t bits = in_.Bits();
        while (c < T) {
            if (depth == 32) {
                in_.Drop(depth);
                in_.Refill();
                bits = in_.Bits();
                depth = 0;
            }
            // Each bit picks either the first of the pair or its sibling; a leaf's Son is its
            // symbol plus T, which ends the loop.
            c = tree_.Son(c + static_cast<int>(bits >> 63));
            bits <<= 1;
            ++depth;
        }
        in_.Drop(depth);
        c -= T;
        // The symbol is counted after it is decoded, just as EncodeChar counts it after sending,
        // so both trees change the same way.
        tree_.Update(c);
        return c;
    }

    int DecodePosition() {
        // Takes 8 bits, looks up the upper six bits' value and its code length, then reads the
        // code length minus 2 more bits: for value 0 (length 3), the 5 bits after the code and 1
        // new bit make the low six.
        const uint32_t i = in_.Get(8);
        const int extra = kPosition.ValueLength[i] - 2;
        const uint32_t v = i << extra | in_.Get(extra);
        return kPosition.Value[i] << 6 | static_cast<int>(v & 0x3F);
    }

    void Put(uint8_t b) {
        window_[static_cast<size_t>(pos_++)] = b;
        if (pos_ == kBlock) Flush();
    }

    void Decode() override {
        int r = kStart;
        int64_t produced = 0;
        // Stops once the entry's size is out; whatever is left in window_ is written by the base's
        // Flush after Decode returns.
        while (produced < unpacked_) {
            const int c = DecodeChar();
            if (c < 256) {
                Put(static_cast<uint8_t>(c));
                ring_[r] = static_cast<uint8_t>(c);
                r = (r + 1) & (N - 1);
                ++produced;
                continue;
            }
            // Position p points p + 1 bytes back: with r at 100, position 9 copies from 90, the
            // inverse of the encoder's ((r - p) & 4095) - 1.
            int from = (r - DecodePosition() - 1) & (N - 1);
            int64_t length = c - 253;
            // A match that runs past the entry's size is cut to it rather than faulting.
            if (length > unpacked_ - produced) length = unpacked_ - produced;
            // Bytes are copied one at a time, so a match that overlaps its own output repeats the
            // bytes it has just written.
            for (int64_t k = 0; k < length; ++k) {
                const uint8_t b = ring_[from];
                from = (from + 1) & (N - 1);
                Put(b);
                ring_[r] = b;
                r = (r + 1) & (N - 1);
            }
            produced += length;
        }
    }

    TLzhBitInput in_;
    TAdaptiveTree tree_;
    uint8_t ring_[N];
};

// ---- encoding -------------------------------------------------------------

class TLh1Encoder {
public:
    TLh1Encoder(TZipCommon& Owner, TStream* Output, TStream* Input, int64_t InputSize, int64_t ArchiveTotal)
        : owner_(Owner), input_(Input), inputLeft_(InputSize < 0 ? 0 : InputSize), total_(InputSize),
          archiveTotal_(ArchiveTotal), out_(Owner, Output, false), in_(static_cast<size_t>(kBlock)) {}

    // Encodes all the input and returns the number of packed bytes produced, after padding the
    // last partial byte with zeros.
    int64_t Run() {
        InitTree();
        int s = 0, r = kStart;
        for (int i = 0; i < r; ++i) text_[i] = ' ';
        int len = 0;
        for (int c; len < F && (c = NextByte()) >= 0; ++len) text_[r + len] = static_cast<uint8_t>(c);
        // Enters the 60 space positions before the start and then the start itself, whose
        // insertion leaves the first match in matchLength_ and matchPosition_.
        for (int i = 1; i <= F; ++i) InsertNode(r - i);
        InsertNode(r);
        while (len > 0) {
            // Near the end of the input the lookahead can be shorter than the match found, so the
            // match is cut to it.
            if (matchLength_ > len) matchLength_ = len;
            // Matches of 2 bytes or less go out as a literal and advance one byte.
            if (matchLength_ <= kThreshold) {
                matchLength_ = 1;
                EncodeChar(text_[r]);
            } else {
                // A match of 5 bytes is sent as symbol 258, which the decoder turns back into 258
                // - 253 = 5.
                EncodeChar(255 - kThreshold + matchLength_);
                EncodePosition(matchPosition_);
            }
            // The window slides once for each byte just coded: the oldest position s leaves the
            // trees, a new byte takes its place, and inserting the new r finds the next match.
            const int last = matchLength_;
            int i = 0;
            for (int c; i < last && (c = NextByte()) >= 0; ++i) {
                DeleteNode(s);
                text_[s] = static_cast<uint8_t>(c);
                if (s < F - 1) text_[s + N] = static_cast<uint8_t>(c);  // the mirror behind the end
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            // Once the input is exhausted the window still slides but the lookahead shrinks; a
            // position is entered only while bytes remain to be coded, and len reaching 0 ends the
            // loop.
            for (; i < last; ++i) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) InsertNode(r);
            }
        }
        out_.FlushBits();
        out_.Flush();
        return out_.Produced();
    }

private:
    // Returns the next input byte, or -1 at the end or when the read hook returns nothing; a
    // cancel is checked only when a new block is needed.
    int NextByte() {
        if (pos_ == got_) {
            if (owner_.Cancel()) ZipDecodeError(owner_, kUserAborted);
            if (inputLeft_ <= 0) return -1;
            const int64_t want = inputLeft_ < kBlock ? inputLeft_ : kBlock;
            int64_t got = owner_.ReadHook(input_, want, 16, false, in_.data());
            if (got <= 0) {
                inputLeft_ = 0;
                return -1;
            }
            // A hook that reports more than it was asked for is held to the request.
            if (got > want) got = want;
            inputLeft_ -= got;
            read_ += got;
            pos_ = 0;
            got_ = static_cast<size_t>(got);
            // Progress counts the input bytes read, measured against the archive total when one
            // was given and against the entry's size otherwise.
            owner_.DoProgress(read_, total_, archiveTotal_ > 0 ? archiveTotal_ : total_);
        }
        return in_[pos_++];
    }

    void EncodeChar(int c) {
        // From the leaf up to the root, the odd one of a pair being a 1;
        // sent root first.
        uint32_t code = 0;
        int length = 0;
        // Each level adds one bit at the next higher place, so a leaf 3 levels below the root
        // yields a 3-bit code.
        for (int k = tree_.LeafOf(c); k != R; k = tree_.Parent(k)) {
            code |= static_cast<uint32_t>(k & 1) << length;
            ++length;
        }
        out_.Put(length, code);
        tree_.Update(c);
    }

    void EncodePosition(int p) {
        const int upper = p >> 6;
        // For p = 70 the upper bits are 1, sent as the 4-bit code 0010, followed by the low six
        // bits 000110.
        out_.Put(kPosition.Length[upper], static_cast<uint32_t>(kPosition.Code[upper] >> (8 - kPosition.Length[upper])));
        out_.Put(6, static_cast<uint32_t>(p & 0x3F));
    }

    // ---- the binary search trees of the ring's positions, keyed by the F
    // bytes from each position, rooted at N + 1 + its first byte.
    void InitTree() {
        // Empties each of the 256 roots and marks every position as in no tree; DeleteNode skips
        // positions marked this way.
        for (int i = N + 1; i <= N + 256; ++i) right_[i] = NIL;
        for (int i = 0; i < N; ++i) dad_[i] = NIL;
    }

    // Enters position r and finds the longest match for it (the nearest of
    // equally long ones); an equal F-byte key replaces its older node.
    void InsertNode(int r) {
        // cmp starts at 1 so that the first step goes to the root's right child, the only side the
        // roots use.
        int cmp = 1;
        const uint8_t* key = &text_[r];
        int p = N + 1 + key[0];
        right_[r] = left_[r] = NIL;
        matchLength_ = 0;
        for (;;) {
            if (cmp >= 0) {
                if (right_[p] != NIL) {
                    p = right_[p];
                } else {
                    right_[p] = r;
                    dad_[r] = p;
                    return;
                }
            } else {
                if (left_[p] != NIL) {
                    p = left_[p];
                } else {
                    left_[p] = r;
                    dad_[r] = p;
                    return;
                }
            }
            // Compares up to F bytes past the first one, which the root already matched; cmp keeps
            // the sign of the first difference to steer the next step.
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = key[i] - text_[p + i]) != 0) break;
            if (i > kThreshold) {
                // The mask handles the wrap: r at 5 and p at 4090 give position 10.
                const int position = ((r - p) & (N - 1)) - 1;
                if (i > matchLength_) {
                    matchPosition_ = position;
                    // A full 60-byte match ends the search; p then holds the same key and is
                    // replaced by r.
                    if ((matchLength_ = i) >= F) break;
                } else if (i == matchLength_ && position < matchPosition_) {
                    matchPosition_ = position;
                }
            }
        }
        // r takes over p's parent and children, so the older position leaves the tree and the
        // nearer one answers later searches.
        dad_[r] = dad_[p];
        left_[r] = left_[p];
        right_[r] = right_[p];
        dad_[left_[p]] = r;
        dad_[right_[p]] = r;
        if (right_[dad_[p]] == p)
            right_[dad_[p]] = r;
        else
            left_[dad_[p]] = r;
        dad_[p] = NIL;
    }

    void DeleteNode(int p) {
        // Positions that were never entered, or that were already replaced, are in no tree.
        if (dad_[p] == NIL) return;
        int q;
        if (right_[p] == NIL) {
            q = left_[p];
        } else if (left_[p] == NIL) {
            q = right_[p];
        } else {
            // With two children, p's place goes to the rightmost node of its left subtree, the
            // largest key below p, which is first unhooked from its own parent.
            q = left_[p];
            if (right_[q] != NIL) {
                do {
                    q = right_[q];
                } while (right_[q] != NIL);
                right_[dad_[q]] = left_[q];
                dad_[left_[q]] = dad_[q];
                left_[q] = left_[p];
                dad_[left_[p]] = q;
            }
            right_[q] = right_[p];
            dad_[right_[p]] = q;
        }
        dad_[q] = dad_[p];
        if (right_[dad_[p]] == p)
            right_[dad_[p]] = q;
        else
            left_[dad_[p]] = q;
        dad_[p] = NIL;
    }

    TZipCommon& owner_;
    TStream* input_;
    int64_t inputLeft_;
    int64_t total_;
    int64_t archiveTotal_;
    int64_t read_ = 0;
    TLzhBitOutput out_;
    std::vector<uint8_t> in_;
    size_t pos_ = 0, got_ = 0;
    TAdaptiveTree tree_;

    uint8_t text_[N + F - 1] = {};
    int left_[N + 257] = {};  // the roots use right_ only; the room keeps every index in bounds
    int right_[N + 257] = {};
    // dad_[N] is the slot that links to NIL children write into, so those writes need no checks.
    int dad_[N + 1] = {};
    int matchPosition_ = 0;
    int matchLength_ = 0;
};

}  // namespace

// Returns the number of packed bytes the encoder produced.
int64_t LzhufEncode(TZipCommon& Owner, TStream* Output, TStream* Input, int64_t InputSize, int64_t ArchiveTotal) {
    return NewCoder<TLh1Encoder>(Owner, Owner, Output, Input, InputSize, ArchiveTotal)->Run();
}

// True when the entry decoded to its size; false after a reported fault, as the base's Run
// decides.
bool LzhufDecode(TZipCommon& Owner, TStream* Input, TStream* Output, int64_t PackedSize, int64_t UnpackedSize,
                 int64_t ArchiveTotal) {
    return NewCoder<TLh1Decoder>(Owner, Owner, Input, Output, PackedSize, UnpackedSize, ArchiveTotal)->Run();
}

}  // namespace bramble
