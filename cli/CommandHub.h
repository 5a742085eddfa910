#pragma once

#include "HubTarget.h"

#include "hub/model/FieldChanges.h"
#include "hub/model/HubDevice.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

class CliContext;

// One hub opened for a command, as a view opens it: a HubDevice holding its blocks, released
// and closed when the command ends. Each request returns ExitOk, or the exit code after
// saying why it failed.
class CommandHub
{
    Q_DECLARE_TR_FUNCTIONS(CommandHub)
public:
    CommandHub(CliContext &ctx, const HubTarget &target);
    ~CommandHub();
    CommandHub(const CommandHub &) = delete;
    CommandHub &operator=(const CommandHub &) = delete;

    // Finds the hub named on the command line (identify: from its own reply, see HubTarget),
    // opens it and reads its status, then runs body. Returns the first failure's exit code,
    // else body's.
    static int WithStatus(CliContext &ctx, const QString &hub, bool identify,
                          const std::function<int(CommandHub &)> &body);

    HubDevice &Device() { return device; }
    const HubTarget &Target() const { return target; }

    // request returns 0 on success; what names it in a failure message. Reads and writes of
    // whole blocks are idempotent: with retry a silent hub is asked again (see CliContext).
    enum class Retry { Never, WhenSilent };
    int Run(const std::function<int()> &request, const QString &what, Retry retry);
    int ReadStatus();
    int ReadConfig();
    int ReadTiming(int index);                      // into the device, in the program's units
    int ReadHeld(int index, TimingWire &wire);      // as the hub holds it
    int ReadRecords(TimingWire records[TIMING_RECORD_COUNT]);  // all five, as the hub holds them

    // Writes that change only the command's fields, as the window's writer does: sent is what
    // the hub held when the block(s) were read just before, with the fields in mask laid over
    // it. After the write the block(s) are read back into after and into the device; a write
    // whose masked fields the hub does not hold is sent once more, and then fails the command
    // (ExitMismatch) naming those fields. Other fields that read back otherwise are the hub's
    // word: another station's, or the hub's own.
    int WriteConfigChecked(const ConfigBlock &sent, const ConfigBlock &mask, ConfigBlock *after);
    int WriteTimingChecked(const TimingWire sent[TIMING_RECORD_COUNT], const TimingWire masks[TIMING_RECORD_COUNT],
                           TimingWire after[TIMING_RECORD_COUNT]);
    // Puts a write of this command into the hub's change journal.
    void Journal(const QString &outcome, const QList<FieldChanges::Change> &changes);
    // A rename, whose reply status the device does not examine: a refusal still fails here.
    int SetName(const QString &name);

private:
    CliContext &ctx;
    HubTarget target;
    HubDevice device;
};
