#include "component/tail_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class BlockWriter {
public:
    BlockWriter(LayerFile& out, uint64_t at, uint64_t total)
        : out_(out), at_(at), buffer_(size_t(std::min<uint64_t>(total, kWriteBlock))) {}

    bool Put(const uint8_t* bytes, size_t length) {
        while (length > 0) {
            if (fill_ == 0 && length >= buffer_.size()) return Direct(bytes, length);
            size_t n = std::min(length, buffer_.size() - fill_);
            std::memcpy(buffer_.data() + fill_, bytes, n);
            fill_ += n;
            bytes += n;
            length -= n;
            if (fill_ == buffer_.size() && !Flush()) return false;
        }
        return true;
    }

    // Reads `length` bytes of the page straight into the buffer, turning each `turn`-byte
    // sample; a last part shorter than a sample stays as it is.
    bool Copy(PageSource& source, uint64_t from, uint64_t length, unsigned turn) {
        while (length > 0) {
            if (const uint8_t* held = turn ? nullptr : source.InWindow(from, length)) return Put(held, size_t(length));
            size_t room = buffer_.size() - fill_;
            size_t n = size_t(std::min<uint64_t>(length, room));
            if (turn && n >= turn) n -= n % turn;
            else if (turn && n < length) n = 0;   // no whole sample fits: write first
            if (n == 0) {
                if (!Flush()) return false;
                continue;
            }
            uint8_t* p = buffer_.data() + fill_;
            if (!source.Read(from, p, n)) return false;
            if (turn)
                for (size_t k = 0; k + turn <= n; k += turn) std::reverse(p + k, p + k + turn);
            fill_ += n;
            from += n;
            length -= n;
            if (fill_ == buffer_.size() && !Flush()) return false;
        }
        return true;
    }

    bool Flush() {
        if (fill_ == 0) return true;
        bool ok = out_.WriteAt(at_, buffer_.data(), fill_);
        at_ += fill_;
        fill_ = 0;
        return ok;
    }

private:
    bool Direct(const uint8_t* bytes, size_t length) {
        if (!out_.WriteAt(at_, bytes, length)) return false;
        at_ += length;
        return true;
    }

    LayerFile& out_;
    uint64_t at_;
    std::vector<uint8_t> buffer_;
    size_t fill_ = 0;
};

}  // namespace

bool WriteTail(PageSource& source, const TailPlan& plan, LayerFile& out, uint64_t at, const uint8_t* prefix,
               size_t prefixLength) {
    const uint64_t base = at + prefixLength;
    if (plan.end < base || plan.generatedAt < base) return false;
    BlockWriter writer(out, at, plan.end - at);
    if (!writer.Put(prefix, prefixLength)) return false;
    uint64_t written = base;
    for (const CopyRange& r : plan.ranges) {
        if (!writer.Copy(source, r.source, r.length, r.turn)) return false;
        written += r.length;
    }
    static const uint8_t kZero = 0;
    if (written + 1 == plan.generatedAt && !writer.Put(&kZero, 1)) return false;
    return writer.Put(plan.generated.data(), plan.generated.size()) && writer.Flush();
}
