#include "component/tail_writer.h"

#include <algorithm>
#include <vector>

#include "component/scratch.h"

namespace {

// Pieces of memory waiting to be written from `at` on, written together; image data
// outside the page's first block goes straight from file to file.
class TailOutput {
public:
    TailOutput(LayerFile& out, uint64_t at) : out_(out), at_(at) {}

    void Add(const uint8_t* bytes, size_t length) {
        if (length == 0) return;
        if (!pieces_.empty()) {
            LayerPiece& last = pieces_.back();
            if (static_cast<const uint8_t*>(last.bytes) + last.length == bytes) {
                last.length += length;
                pending_ += length;
                return;
            }
        }
        pieces_.push_back({bytes, length});
        pending_ += length;
    }

    bool Flush() {
        if (pieces_.empty()) return true;
        bool ok = out_.WriteGathered(at_, pieces_.data(), pieces_.size());
        at_ += pending_;
        pieces_.clear();
        pending_ = 0;
        return ok;
    }

    // `length` bytes of the page at `from`, each `turn`-byte sample reversed.
    bool CopyFromPage(PageSource& source, uint64_t from, uint64_t length, unsigned turn) {
        if (turn == 0) {
            if (const uint8_t* held = source.InWindow(from, length)) {
                Add(held, size_t(length));
                return true;
            }
            // What the first block holds goes from there: all of it through memory, or,
            // when the rest is copied inside the OS, the part up to the next 4 KiB page
            // (the OS copies whole pages far faster than pieces of them).
            uint64_t held = from < source.WindowSize() ? std::min<uint64_t>(length, source.WindowSize() - from) : 0;
            uint64_t head = (4096 - from % 4096) % 4096;
            if (head > held || from % 4096 != (at_ + pending_) % 4096) head = 0;
            if (head > 0) {
                Add(source.InWindow(from, head), size_t(head));
                from += head;
                length -= head;
            }
            if (!Flush()) return false;
            int copied = out_.CopyFrom(source.File(), from, at_, length);
            if (copied < 0) return false;
            if (copied > 0) {
                at_ += length;
                return true;
            }
            held = from < source.WindowSize() ? std::min<uint64_t>(length, source.WindowSize() - from) : 0;
            if (held > 0) {
                Add(source.InWindow(from, held), size_t(held));
                from += held;
                length -= held;
            }
        }
        return Flush() && CopyThroughBuffer(source, from, length, turn);
    }

private:
    // Through memory, one block at a time; a last part shorter than a sample stays as it is.
    bool CopyThroughBuffer(PageSource& source, uint64_t from, uint64_t length, unsigned turn) {
        size_t block = size_t(std::min<uint64_t>(length, kWriteBlock));
        if (turn) block -= block % turn;
        if (block == 0) block = size_t(length);
        uint8_t* buffer = ScratchBuffer(kScratchBlock, block);
        while (length > 0) {
            size_t n = size_t(std::min<uint64_t>(length, block));
            if (!source.Read(from, buffer, n)) return false;
            if (turn)
                for (size_t k = 0; k + turn <= n; k += turn) std::reverse(buffer + k, buffer + k + turn);
            if (!out_.WriteAt(at_, buffer, n)) return false;
            at_ += n;
            from += n;
            length -= n;
        }
        return true;
    }

    LayerFile& out_;
    uint64_t at_;
    std::vector<LayerPiece> pieces_;
    size_t pending_ = 0;
};

}  // namespace

bool WriteTail(PageSource& source, const TailPlan& plan, LayerFile& out, uint64_t at, const uint8_t* prefix,
               size_t prefixLength) {
    const uint64_t base = at + prefixLength;
    if (plan.end < base || plan.generatedAt < base) return false;
    TailOutput output(out, at);
    output.Add(prefix, prefixLength);
    static const uint8_t kZeros[4096] = {};
    if (plan.rangesAt < base || plan.rangesAt - base > sizeof kZeros) return false;
    output.Add(kZeros, size_t(plan.rangesAt - base));
    uint64_t written = plan.rangesAt;
    const std::vector<CopyRange>& ranges = plan.ranges;
    for (size_t i = 0; i < ranges.size();) {
        // Ranges that follow each other in the page go as one.
        const CopyRange& r = ranges[i];
        uint64_t length = r.length;
        size_t j = i + 1;
        while (j < ranges.size() && r.turn == 0 && ranges[j].turn == 0 && ranges[j].length != 0 &&
               ranges[j].source == r.source + length)
            length += ranges[j++].length;
        if (length != 0 && !output.CopyFromPage(source, r.source, length, r.turn)) return false;
        written += length;
        i = j;
    }
    static const uint8_t kZero = 0;
    if (written + 1 == plan.generatedAt) output.Add(&kZero, 1);
    output.Add(plan.generated.data(), plan.generated.size());
    return output.Flush();
}
