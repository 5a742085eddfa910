/*
 * Lays the operator's bits over a fresh block and tells whether two blocks disagree in the bits a
 * mask marks. Merge, Differ and IsEmpty pass their byte arrays to the templates, whose array
 * parameters only compile when all sizes are equal. FieldsChanged builds the mask for timing
 * records by comparing two of them.
 */
#include "hub/model/EditMerge.h"

namespace EditMerge {

namespace {

template <int N>
void merge(quint8 (&out)[N], const quint8 (&fresh)[N], const quint8 (&wanted)[N], const quint8 (&mask)[N])
{
    // With fresh 0xA0, wanted 0x0F and mask 0x03, the byte becomes 0xA0 | 0x03 = 0xA3.
    for (int i = 0; i < N; ++i)
        out[i] = quint8((fresh[i] & ~mask[i]) | (wanted[i] & mask[i]));
}

template <int N>
bool differ(const quint8 (&a)[N], const quint8 (&b)[N], const quint8 (&mask)[N])
{
    for (int i = 0; i < N; ++i) {
        if ((a[i] ^ b[i]) & mask[i])
            return true;
    }
    return false;
}

template <int N>
bool empty(const quint8 (&mask)[N])
{
    for (int i = 0; i < N; ++i) {
        if (mask[i])
            return false;
    }
    return true;
}

}  // namespace

ConfigBlock Merge(const ConfigBlock &fresh, const ConfigBlock &wanted, const ConfigBlock &mask)
{
    ConfigBlock out;
    merge(out.bytes, fresh.bytes, wanted.bytes, mask.bytes);
    return out;
}

TimingWire Merge(const TimingWire &fresh, const TimingWire &wanted, const TimingWire &mask)
{
    TimingWire out;
    merge(out.bytes, fresh.bytes, wanted.bytes, mask.bytes);
    return out;
}

bool Differ(const ConfigBlock &a, const ConfigBlock &b, const ConfigBlock &mask)
{
    return differ(a.bytes, b.bytes, mask.bytes);
}

bool Differ(const TimingWire &a, const TimingWire &b, const TimingWire &mask)
{
    return differ(a.bytes, b.bytes, mask.bytes);
}

TimingWire FieldsChanged(const TimingWire &a, const TimingWire &b)
{
    TimingWire mask;
    mask.clear();
    // The index and the twelve times are four-byte fields; every later byte is a field of its own.
    for (int offset = 0; offset < TimingWire::LEVELS; offset += 4) {
        // All four bytes are marked even if one differs: merging single bytes could join parts of
        // two times into a value neither side set.
        if (std::memcmp(a.bytes + offset, b.bytes + offset, 4) != 0)
            std::memset(mask.bytes + offset, 0xFF, 4);
    }
    for (int i = TimingWire::LEVELS; i < TIMING_RECORD_SIZE; ++i)
        mask.bytes[i] = a.bytes[i] != b.bytes[i] ? 0xFF : 0x00;
    return mask;
}

bool IsEmpty(const ConfigBlock &mask)
{
    return empty(mask.bytes);
}

bool IsEmpty(const TimingWire &mask)
{
    return empty(mask.bytes);
}

}  // namespace EditMerge
