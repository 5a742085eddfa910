#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz target per decoder of bytes that come from the network or a hub. Each takes one
// input, returns 0 and aborts when the decoder breaks one of its promises (a block changed by
// a refused reply, a name without its terminator, a line end that is not CR LF, ...); the
// sanitizers catch the rest. Built as libFuzzer programs with -DZOQ_FUZZ=ON (tools/fuzz.sh)
// and run over the seed corpus and its mutations by the fuzz suite of the tests.
namespace FuzzTargets {

using Target = int (*)(const uint8_t *data, size_t size);

struct Entry
{
    const char *name;  // also the folder of its seeds under fuzz/corpus/
    Target run;
};

// Up to sixteen datagrams ([length byte][bytes]...) through the discovery window's routing,
// then into hub records.
int DiscoveryReply(const uint8_t *data, size_t size);
// [kind selector][reply]: the status reply of a rack, mini or twelve-port hub (the battery
// rewrite), then the lamps, texts and gauges each chassis view decodes from the block.
int StatusReply(const uint8_t *data, size_t size);
// [four module types][kind selector][reply]: the configuration reply, then the dialog
// records filled from it.
int ConfigReply(const uint8_t *data, size_t size);
// [reply]: a timing record read back into system units.
int TimingReply(const uint8_t *data, size_t size);
// [reply]: the base's PTP state.
int BaseInfoReply(const uint8_t *data, size_t size);
// [u32 block index][reply]: a firmware block acknowledgement.
int FwDataReply(const uint8_t *data, size_t size);
// [selector][u32 argument][datagram]: where a datagram goes, for every kind of waiting request.
int ReplyRouting(const uint8_t *data, size_t size);
// [bytes]: what the hub's telnet console sent.
int TelnetReceive(const uint8_t *data, size_t size);
// [u32 address][u32 mask][file]: a mini hub's start-up file with its ipconfig line rewritten.
int StartupIniRewrite(const uint8_t *data, size_t size);
// [kind][PTP mode][u32 address][u32 second address][status block]: the base dialog's rows.
int BaseStatusRows(const uint8_t *data, size_t size);
// [kind][four module types][configuration block]: the configuration in words, then the same
// hub saved as a setup file and read back.
int ConfigFieldsDecode(const uint8_t *data, size_t size);
// [file]: a firmware image loaded from disk and cut into blocks.
int FirmwareImageLoad(const uint8_t *data, size_t size);
// [JSON]: a setup file to restore, as operators hand them around.
int SetupFile(const uint8_t *data, size_t size);
// [JSON]: a hub set for the emulator.
int HubSet(const uint8_t *data, size_t size);

// [frames]: what a program sharing the hub link sends the owner, or the owner its programs,
// taken frame by frame as it arrives.
int LinkFrames(const uint8_t *data, size_t size);

// Every target, in a fixed order; count receives their number.
const Entry *All(int *count);

}  // namespace FuzzTargets
