#include "component/tiff_plan.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace {

// What makes a pointed-at directory one that cannot be read: it is left out with its
// pointer, as readers skip it. Anything else refuses the page.
bool LeftOutWithItsPointer(const TiffOutcome& r) {
    switch (r.check) {
    case TiffCheck::DirectoryPlace:
    case TiffCheck::ValueOutside:
    case TiffCheck::ImageBlocks:
    case TiffCheck::ByteCounts:
    case TiffCheck::NoByteCounts:
    case TiffCheck::BlockOutside:
    case TiffCheck::JpegTable: return true;
    default: return false;
    }
}

// A value past the end of the file that the image data needs; any other is left out alone.
bool NeededByImageData(const OutsideEntry& e) {
    switch (PointerKindOf(e.tag, e.type)) {
    case PointerKind::BlockOffsets:
    case PointerKind::BlockCounts:
    case PointerKind::JpegStream:
    case PointerKind::JpegLength:
    case PointerKind::JpegTable: return true;
    default: return false;
    }
}

bool IsShortOrLong(const TiffEntry& e) {
    return e.type == kTypeShort || e.type == kTypeLong;
}

std::vector<uint8_t> Longs(const std::vector<uint32_t>& values, ByteOrder order) {
    std::vector<uint8_t> out(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) Put32(&out[i * 4], values[i], order);
    return out;
}

PlannedEntry LongEntry(uint16_t tag, std::vector<uint32_t> values, ByteOrder order) {
    PlannedEntry p;
    p.tag = tag;
    p.type = kTypeLong;
    p.count = uint32_t(values.size());
    p.value = Longs(values, order);
    return p;
}

PlannedEntry ReferenceEntry(uint16_t tag, uint16_t type, std::vector<PlannedReference> refs) {
    PlannedEntry p;
    p.tag = tag;
    p.type = type;
    p.count = uint32_t(refs.size());
    p.value.assign(refs.size() * 4, 0);
    p.refs = std::move(refs);
    return p;
}

// libtiff's byte counts for an uncompressed page that has none: a strip holds
// ImageLength / StripsPerImage rows, a tile its whole size.
bool EstimatedCounts(const TiffDirectory& d, ByteOrder order, bool tiled, uint32_t blocks,
                     std::vector<uint32_t>& counts) {
    uint32_t compression, photometric, width, length, bits, samples, planar;
    if (!EntryValueOr(d, kTagCompression, order, kCompressionNone, compression) || compression != kCompressionNone)
        return false;
    if (!EntryValueOr(d, kTagPhotometric, order, 0, photometric) || photometric == kPhotometricYCbCr) return false;
    if (!EntryValueOr(d, kTagImageWidth, order, 0, width) || !EntryValueOr(d, kTagImageLength, order, 0, length) ||
        !EntryValueOr(d, kTagBitsPerSample, order, 1, bits) ||
        !EntryValueOr(d, kTagSamplesPerPixel, order, 1, samples) || !EntryValueOr(d, kTagPlanar, order, 1, planar) ||
        width == 0 || length == 0 || bits == 0 || samples == 0)
        return false;
    const uint64_t perPixel = planar == 2 ? 1 : samples;
    uint64_t count;
    if (tiled) {
        uint32_t tw, tl;
        if (!EntryValueOr(d, kTagTileWidth, order, 0, tw) || !EntryValueOr(d, kTagTileLength, order, 0, tl) || !tw ||
            !tl)
            return false;
        count = uint64_t(tl) * ((uint64_t(tw) * perPixel * bits + 7) / 8);
    } else {
        uint32_t rows;
        if (!EntryValueOr(d, kTagRowsPerStrip, order, 0xFFFFFFFFu, rows) || rows == 0) return false;
        const uint64_t stripsPerImage = rows >= length ? 1 : (uint64_t(length) + rows - 1) / rows;
        if (stripsPerImage * (planar == 2 ? samples : 1) != blocks) return false;
        count = ((uint64_t(width) * perPixel * bits + 7) / 8) * (length / stripsPerImage);
    }
    if (count > 0xFFFFFFFFu) return false;
    counts.assign(blocks, uint32_t(count));
    return true;
}

// The size of the unit whose bytes change order with the file: libtiff turns 16, 24, 32
// and 64-bit samples (complex ones as two halves); other widths are bit streams that read
// the same in either order. -1 when the samples cannot be turned.
int TurnUnit(const TiffDirectory& d, ByteOrder order) {
    const TiffEntry* bps = FindEntry(d, kTagBitsPerSample);
    uint32_t bits = 1;
    if (bps) {
        for (uint32_t i = 0; i < bps->count; ++i) {
            uint32_t v;
            if (!EntryNumber(*bps, i, order, v) || (i > 0 && v != bits)) return -1;
            bits = v;
        }
    }
    if (bits <= 8) return 0;
    uint32_t compression, format;
    if (!EntryValueOr(d, kTagCompression, order, kCompressionNone, compression) || compression != kCompressionNone)
        return -1;
    if (!EntryValueOr(d, kTagSampleFormat, order, 1, format)) return -1;
    if (format == 5 || format == 6) bits /= 2;
    switch (bits) {
    case 16:
    case 24:
    case 32:
    case 64: return int(bits / 8);
    default: return bits % 8 ? 0 : -1;
    }
}

// The strips, or the tiles, of a directory.
ImageBlocks LayoutBlocks(const TiffDirectory& d, bool tiles) {
    ImageBlocks b;
    b.offsetsTag = tiles ? kTagTileOffsets : kTagStripOffsets;
    b.countsTag = tiles ? kTagTileByteCounts : kTagStripByteCounts;
    b.offsets = FindEntry(d, b.offsetsTag);
    b.counts = FindEntry(d, b.countsTag);
    return b;
}

// The strips, or the tiles where there are no strips.
ImageBlocks FindBlocks(const TiffDirectory& d) {
    ImageBlocks b = LayoutBlocks(d, false);
    return b.offsets ? b : LayoutBlocks(d, true);
}

}  // namespace

bool ImageBlocksInFile(const TiffDirectory& d, ByteOrder order, uint64_t size) {
    ImageBlocks b = FindBlocks(d);
    if (!b.offsets || !b.counts || !IsShortOrLong(*b.offsets) || !IsShortOrLong(*b.counts) || b.offsets->count == 0 ||
        b.offsets->count != b.counts->count || b.offsets->count > kMaxBlocks)
        return false;
    for (uint32_t i = 0; i < b.offsets->count; ++i) {
        uint32_t at, length;
        if (!EntryNumber(*b.offsets, i, order, at) || !EntryNumber(*b.counts, i, order, length)) return false;
        if (length != 0 && !InFile(at, length, size)) return false;
    }
    return true;
}

PagePlanner::PagePlanner(PageSource& source, const TiffHeader& header, ByteOrder target)
    : source_(source), header_(header), target_(target) {}

PlannedEntry PagePlanner::InDocumentOrder(const TiffEntry& e) const {
    PlannedEntry p;
    p.tag = e.tag;
    p.type = e.type;
    p.count = e.count;
    p.value = e.value;
    const uint32_t unit = SwapUnit(e.type);
    if (header_.order != target_ && unit > 1)
        for (size_t at = 0; at + unit <= p.value.size(); at += unit)
            std::reverse(p.value.begin() + at, p.value.begin() + at + unit);
    return p;
}

TiffOutcome PagePlanner::ReadPage() {
    return PlanDirectory(header_.first, 0, true).outcome;
}

// Strips and tiles both, where a directory names both: readers differ in which they take
// (libtiff takes the tiles), so each keeps what it points at.
TiffOutcome PagePlanner::ImageData(const TiffDirectory& d, bool isPage, std::vector<PlannedEntry>& out) {
    bool any = false;
    for (bool tiles : {false, true}) {
        const ImageBlocks b = LayoutBlocks(d, tiles);
        if (b.offsets == nullptr) continue;
        any = true;
        if (TiffOutcome r = PlanBlocks(d, b, out); Failed(r)) return r;
    }
    return any || !isPage ? TiffOutcome() : Refused(kTiffPageInvalid, TiffCheck::ImageBlocks);
}

TiffOutcome PagePlanner::PlanBlocks(const TiffDirectory& d, const ImageBlocks& b, std::vector<PlannedEntry>& out) {
    const ByteOrder order = header_.order;
    const uint32_t n = b.offsets->count;
    if (n == 0 || n > kMaxBlocks || !IsShortOrLong(*b.offsets))
        return Refused(kTiffPageInvalid, TiffCheck::ImageBlocks, b.offsetsTag);
    std::vector<uint32_t> lengths;
    if (b.counts == nullptr) {
        if (!EstimatedCounts(d, order, b.offsetsTag == kTagTileOffsets, n, lengths))
            return Refused(kTiffPageUnsupported, TiffCheck::NoByteCounts, b.countsTag);
    } else {
        if (b.counts->count != n || !IsShortOrLong(*b.counts))
            return Refused(kTiffPageInvalid, TiffCheck::ByteCounts, b.countsTag);
        lengths.resize(n);
        for (uint32_t i = 0; i < n; ++i) EntryNumber(*b.counts, i, order, lengths[i]);
    }
    std::vector<uint32_t> offsets(n);
    for (uint32_t i = 0; i < n; ++i) {
        EntryNumber(*b.offsets, i, order, offsets[i]);
        if (lengths[i] != 0 && !InFile(offsets[i], lengths[i], source_.Size()))
            return Refused(kTiffPageInvalid, TiffCheck::BlockOutside, b.offsetsTag);
    }
    // After the bounds: a pointed-at directory whose data lies past the end is left out
    // whatever its samples.
    int turn = header_.order != target_ ? TurnUnit(d, order) : 0;
    if (turn < 0) return Refused(kTiffPageUnsupported, TiffCheck::Turn, kTagBitsPerSample);
    std::vector<PlannedReference> refs(n);
    for (uint32_t i = 0; i < n; ++i) {
        refs[i] = {ReferenceKind::Range, uint32_t(ranges_.size())};
        ranges_.push_back({lengths[i] ? offsets[i] : 0, lengths[i], uint8_t(turn)});
    }
    out.push_back(ReferenceEntry(b.offsetsTag, kTypeLong, std::move(refs)));
    out.push_back(LongEntry(b.countsTag, lengths, target_));
    return {};
}

TiffOutcome PagePlanner::JpegTables(const TiffEntry& e, std::vector<PlannedEntry>& out) {
    const TiffOutcome broken = Refused(kTiffPageInvalid, TiffCheck::JpegTable, e.tag);
    if (!IsShortOrLong(e) && e.type != kTypeIfd) return broken;
    std::vector<PlannedReference> refs(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
        uint32_t at;
        EntryNumber(e, i, header_.order, at);
        std::vector<uint8_t> table(e.tag == kTagJpegQTables ? 64 : 16);
        if (!source_.Read(at, table.data(), table.size())) return broken;
        if (e.tag != kTagJpegQTables) {
            // A Huffman table: 16 counts of codes by length, then the values.
            size_t values = 0;
            for (int k = 0; k < 16; ++k) values += table[k];
            table.resize(16 + values);
            if (!source_.Read(at + 16, table.data() + 16, values)) return broken;
        }
        if (table.size() > budget_) return Refused(kTiffPageInvalid, TiffCheck::Metadata, e.tag);
        budget_ -= table.size();
        refs[i] = {ReferenceKind::Value, uint32_t(values_.size())};
        values_.push_back(std::move(table));
    }
    out.push_back(ReferenceEntry(e.tag, kTypeLong, std::move(refs)));
    return {};
}

TiffOutcome PagePlanner::SubDirectories(const TiffEntry& e, int depth, std::vector<PlannedEntry>& out) {
    // No offsets, or none at all (a count of 0): data like any other, kept as it stands.
    if ((!IsShortOrLong(e) && e.type != kTypeIfd) || e.count == 0) {
        out.push_back(InDocumentOrder(e));
        return {};
    }
    // Each directory once, however often the entry names it.
    std::map<uint32_t, PlannedReference> named;
    std::vector<PlannedReference> refs;
    for (uint32_t i = 0; i < e.count; ++i) {
        uint32_t at;
        EntryNumber(e, i, header_.order, at);
        if (at == 0) {
            refs.push_back({});
            continue;
        }
        auto known = named.find(at);
        if (known == named.end()) {
            TiffOutcome r;
            const PlannedReference ref = PlanChild(at, depth, e.tag == kTagSubIfds, e.tag, r);
            if (Failed(r)) {
                if (r.tag == 0) r.tag = e.tag;
                return r;
            }
            known = named.emplace(at, ref).first;
        }
        if (known->second.kind != ReferenceKind::None) refs.push_back(known->second);
    }
    if (refs.empty()) return {};  // every directory it named was left out
    out.push_back(ReferenceEntry(e.tag, e.type == kTypeIfd ? kTypeIfd : kTypeLong, std::move(refs)));
    return {};
}

// A pointed-at directory; none when it cannot be read, and `outcome` set when the page
// cannot be taken. The children of SubIFDs (named by the entry or linked in a chain) are
// each copied once, however they are reached.
PlannedReference PagePlanner::PlanChild(uint64_t at, int depth, bool child, uint16_t tag, TiffOutcome& outcome) {
    if (auto known = children_.find(at); child && known != children_.end()) return known->second;
    const Snapshot before = Take();
    PlannedDirectory d = PlanDirectory(at, depth + 1, false, child);
    PlannedReference ref;
    if (!Failed(d.outcome)) ref = {ReferenceKind::Directory, d.index};
    else if (LeftOutWithItsPointer(d.outcome)) {
        Restore(before);
        leftOut_.push_back({tag ? LeftOutKind::Directory : LeftOutKind::ChainLink, tag ? tag : kTagSubIfds,
                            d.outcome.check, d.outcome.tag});
    } else
        outcome = d.outcome;
    if (child && !Failed(outcome)) {
        children_.emplace(at, ref);
        childrenOrder_.push_back(at);
    }
    return ref;
}

PagePlanner::Snapshot PagePlanner::Take() const {
    return {ranges_.size(),  values_.size(), directories_.size(), seenOrder_.size(), childrenOrder_.size(),
            leftOut_.size(), budget_};
}

// Takes back what a directory left out had added to the plan.
void PagePlanner::Restore(const Snapshot& s) {
    ranges_.resize(s.ranges);
    values_.resize(s.values);
    directories_.resize(s.directories);
    links_.resize(s.directories);
    for (size_t k = s.seen; k < seenOrder_.size(); ++k) seen_.erase(seenOrder_[k]);
    seenOrder_.resize(s.seen);
    for (size_t k = s.children; k < childrenOrder_.size(); ++k) children_.erase(childrenOrder_[k]);
    childrenOrder_.resize(s.children);
    leftOut_.resize(s.leftOut);
    budget_ = s.budget;
}

// What a directory that is kept loses of its entries: not part of the plan, but what the
// integrator is told.
void PagePlanner::NoteLeftOut(const TiffDirectory& d, bool isPage) {
    for (const OutsideEntry& e : d.outside) leftOut_.push_back({LeftOutKind::Value, e.tag});
    for (const OutsideEntry& e : d.unknown) leftOut_.push_back({LeftOutKind::UnknownType, e.tag});
    for (const OutsideEntry& e : d.repeated) leftOut_.push_back({LeftOutKind::Repeated, e.tag});
    for (const TiffEntry& e : d.entries)
        if (PointerKindOf(e.tag, e.type) == PointerKind::FreeSpace) leftOut_.push_back({LeftOutKind::FreeSpace, e.tag});
    if (isPage && d.next != 0) leftOut_.push_back({LeftOutKind::LaterPages});
}

void PagePlanner::JpegStream(const TiffDirectory& d, std::vector<PlannedEntry>& out) {
    const TiffEntry* stream = FindEntry(d, kTagJpegStream);
    const TiffEntry* streamLength = FindEntry(d, kTagJpegStreamLength);
    uint32_t streamAt = 0, streamBytes = 0;
    bool hasStream = stream && stream->count == 1 && EntryNumber(*stream, 0, header_.order, streamAt) &&
                     streamAt != 0 && streamAt < source_.Size();
    if (hasStream) {
        // Without its length the stream runs to the end of the file.
        const uint64_t rest = source_.Size() - streamAt;
        uint32_t given;
        if (streamLength && streamLength->count == 1 && EntryNumber(*streamLength, 0, header_.order, given))
            hasStream = given <= rest, streamBytes = given;
        else
            streamBytes = uint32_t(std::min<uint64_t>(rest, kMaxDocument));
    }
    if (stream && !hasStream) leftOut_.push_back({LeftOutKind::JpegStream, kTagJpegStream});
    if (hasStream) {
        out.push_back(ReferenceEntry(kTagJpegStream, kTypeLong, {{ReferenceKind::Range, uint32_t(ranges_.size())}}));
        ranges_.push_back({streamAt, streamBytes, 0});
        out.push_back(LongEntry(kTagJpegStreamLength, {streamBytes}, target_));
    }
}

bool PagePlanner::HasDimensions(const TiffDirectory& d) const {
    for (uint16_t tag : {kTagImageWidth, kTagImageLength}) {
        const TiffEntry* e = FindEntry(d, tag);
        uint32_t v = 0;
        if (!e || e->count != 1 || !IsShortOrLong(*e) || !EntryNumber(*e, 0, header_.order, v) || v == 0) return false;
    }
    return true;
}

// The entries of a directory other than its image data and JPEG stream, with what they
// point at.
TiffOutcome PagePlanner::PlanEntries(const TiffDirectory& d, int depth, std::vector<PlannedEntry>& out) {
    for (const TiffEntry& e : d.entries) {
        TiffOutcome r;
        switch (PointerKindOf(e.tag, e.type)) {
        case PointerKind::BlockOffsets:
        case PointerKind::BlockCounts:
        case PointerKind::JpegStream:
        case PointerKind::JpegLength: continue;  // placed already, or counts of no blocks
        case PointerKind::FreeSpace: continue;   // the source file's free space
        case PointerKind::JpegTable: r = JpegTables(e, out); break;
        case PointerKind::Directory: r = SubDirectories(e, depth, out); break;
        case PointerKind::None: out.push_back(InDocumentOrder(e)); break;
        }
        if (Failed(r)) return r;
    }
    return {};
}

// True when [from, to) starts in or overlaps an entry table read before.
bool PagePlanner::Overlaps(uint64_t from, uint64_t to) const {
    auto after = seen_.upper_bound(from);
    if (after != seen_.end() && after->first < to) return true;
    return after != seen_.begin() && std::prev(after)->second > from;
}

PagePlanner::PlannedDirectory PagePlanner::PlanDirectory(uint64_t offset, int depth, bool isPage, bool chained) {
    // Directories left out count too, so that a page cannot make the walk read without end.
    if (tried_++ >= kMaxPageDirectories) return {Refused(kTiffPageUnsupported, TiffCheck::DirectoryCount)};
    // Found again where a directory points back at one already read, or two directories
    // share bytes: the page is refused, not merely the pointer left out.
    const TiffOutcome loop = Refused(kTiffPageInvalid, TiffCheck::Loop);
    if (Overlaps(offset, offset + 1)) return {loop};
    TiffDirectory d;
    if (TiffOutcome r = ReadTiffDirectory(source_, header_, offset, budget_, d); Failed(r)) return {r};
    if (Overlaps(d.offset, d.end)) return {loop};
    // Only a directory that can be read is one too deep; reading one goes no deeper.
    if (depth > kMaxDirectoryDepth) return {Refused(kTiffPageUnsupported, TiffCheck::Depth)};
    seen_.emplace(d.offset, d.end);
    seenOrder_.push_back(d.offset);
    for (const OutsideEntry& e : d.outside)
        if (NeededByImageData(e)) return {Refused(kTiffPageInvalid, TiffCheck::ValueOutside, e.tag)};

    std::vector<PlannedEntry> out;
    if (TiffOutcome r = ImageData(d, isPage, out); Failed(r)) return {r};
    NoteLeftOut(d, isPage);
    JpegStream(d, out);
    if (TiffOutcome r = PlanEntries(d, depth, out); Failed(r)) return {r};
    std::stable_sort(out.begin(), out.end(),
                     [](const PlannedEntry& a, const PlannedEntry& b) { return a.tag < b.tag; });
    if (isPage && !HasDimensions(d)) return {Refused(kTiffPageInvalid, TiffCheck::Dimensions, kTagImageWidth)};
    // A directory of no entry is not one: nothing of it is left to copy.
    if (out.empty()) return {Refused(kTiffPageInvalid, TiffCheck::DirectoryPlace)};
    TiffOutcome r;
    // The next child of a chain of SubIFDs, one level further down; one that cannot be read
    // ends the chain there, as readers stop there too.
    const PlannedReference link = chained && d.next != 0 ? PlanChild(d.next, depth, true, 0, r) : PlannedReference();
    if (Failed(r)) return {r};
    const uint32_t index = uint32_t(directories_.size());
    directories_.push_back(std::move(out));
    links_.push_back(link);
    return {{}, index};
}

// Where the ranges, values and directories laid out so far lie in the document.
struct PagePlanner::PlacedAddresses {
    const std::vector<uint32_t>& rangeAt;
    const std::vector<uint32_t>& valueAt;
    const std::vector<uint32_t>& directoryAt;
    uint32_t Of(const PlannedReference& ref) const {
        switch (ref.kind) {
        case ReferenceKind::Range: return rangeAt[ref.index];
        case ReferenceKind::Value: return valueAt[ref.index];
        case ReferenceKind::Directory: return directoryAt[ref.index];
        case ReferenceKind::None: break;
        }
        return 0;
    }
};
// Adds one directory's out-of-line values, then its entry table, to the generated bytes;
// returns the table's offset in the document.
uint32_t PagePlanner::PlaceDirectory(size_t index, const PlacedAddresses& placed, TailPlan& plan) const {
    const std::vector<PlannedEntry>& entries = directories_[index];
    std::vector<uint8_t>& g = plan.generated;
    auto here = [&] { return uint64_t(plan.generatedAt) + g.size(); };
    const DirectoryGeometry& geometry = kClassicGeometry;
    std::vector<uint8_t> table(size_t(geometry.Bytes(entries.size())), 0);
    Put16(table.data(), uint16_t(entries.size()), target_);
    for (size_t i = 0; i < entries.size(); ++i) {
        const PlannedEntry& e = entries[i];
        std::vector<uint8_t> value = e.value;
        for (size_t r = 0; r < e.refs.size(); ++r) Put32(&value[r * 4], placed.Of(e.refs[r]), target_);
        uint8_t* out = &table[size_t(geometry.EntryAt(0, i))];
        Put16(out, e.tag, target_);
        Put16(out + 2, e.type, target_);
        Put32(out + 4, e.count, target_);
        if (value.size() <= geometry.fieldBytes) {
            if (!value.empty()) std::memcpy(out + geometry.fieldAt, value.data(), value.size());
        } else {
            Put32(out + geometry.fieldAt, uint32_t(here()), target_);
            g.insert(g.end(), value.begin(), value.end());
            if (g.size() % 2) g.push_back(0);
        }
    }
    Put32(&table[size_t(geometry.LinkAt(0, entries.size()))], placed.Of(links_[index]), target_);
    // The table starts 2 bytes past a multiple of 4, so its link does not cross a 4 KiB page of
    // the file: the OS moves a write page by page, and a kill could leave an append's new link
    // half written.
    if (here() % 4 == 0) g.insert(g.end(), 2, 0);
    const uint32_t at = uint32_t(here());
    g.insert(g.end(), table.begin(), table.end());
    return at;
}

TiffOutcome PagePlanner::Layout(uint32_t base, TailPlan& plan) const {
    plan = TailPlan();
    uint64_t at = base;
    // Large image data keeps its place within a 4 KiB page of the file, so that the OS
    // copies it page by page; the few bytes this costs are zeros before it.
    uint64_t data = 0;
    for (const CopyRange& r : ranges_) data += r.length;
    if (!ranges_.empty() && data >= kAlignedData) at += (ranges_[0].source - base) & 4095u;
    plan.rangesAt = at;
    std::vector<uint32_t> rangeAt(ranges_.size()), valueAt(values_.size()), directoryAt(directories_.size());
    for (size_t i = 0; i < ranges_.size(); ++i) {
        rangeAt[i] = uint32_t(std::min<uint64_t>(at, kMaxDocument));
        at += ranges_[i].length;
    }
    at += at & 1;
    const TiffOutcome tooLarge = Refused(kTiffTooLarge, TiffCheck::DocumentSize);
    if (at > kMaxDocument) return tooLarge;
    plan.ranges = ranges_;
    plan.generatedAt = uint32_t(at);
    std::vector<uint8_t>& g = plan.generated;
    auto align = [&] {
        if (g.size() % 2) g.push_back(0);
    };
    auto here = [&] { return uint64_t(plan.generatedAt) + g.size(); };
    for (size_t i = 0; i < values_.size(); ++i) {
        valueAt[i] = uint32_t(here());
        g.insert(g.end(), values_[i].begin(), values_[i].end());
        align();
    }
    const PlacedAddresses placed{rangeAt, valueAt, directoryAt};
    for (size_t k = 0; k < directories_.size(); ++k) {
        directoryAt[k] = PlaceDirectory(k, placed, plan);
        if (here() > kMaxDocument) return tooLarge;
    }
    plan.ifd = directoryAt.back();
    plan.end = here();
    return {};
}
