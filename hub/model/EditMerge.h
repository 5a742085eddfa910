#pragma once

#include "hub/protocol/HubBlocks.h"

// Laying the operator's fields over what a hub holds now. A mask has the shape of its block;
// its set bits are the operator's. Configuration masks come from the setters (ConfigEditor);
// a timing record's is every byte of each field (index, the twelve times, each level, preset
// and carried byte) in which two records differ.
namespace EditMerge {

// fresh with the masked bits of wanted.
ConfigBlock Merge(const ConfigBlock &fresh, const ConfigBlock &wanted, const ConfigBlock &mask);
TimingWire Merge(const TimingWire &fresh, const TimingWire &wanted, const TimingWire &mask);

// True when a and b differ in a masked bit.
bool Differ(const ConfigBlock &a, const ConfigBlock &b, const ConfigBlock &mask);
bool Differ(const TimingWire &a, const TimingWire &b, const TimingWire &mask);

// The fields in which two records differ, whole (a changed time marks its four bytes).
TimingWire FieldsChanged(const TimingWire &a, const TimingWire &b);
bool IsEmpty(const ConfigBlock &mask);
bool IsEmpty(const TimingWire &mask);

}  // namespace EditMerge
