#pragma once

#include "hub/model/HubDevice.h"

#include <QObject>
#include <QTimer>

// Takes the operator's edits to a hub, on the GUI thread, driven by the hub's answers. A write
// goes in three steps: read the block(s) it overwrites (the configuration, or all five timing
// records) so that the operator's fields land on what the hub holds now; send it, ahead of the
// status reads; after a pause, read it back. Edits made meanwhile wait for the next write, so
// a burst of clicks costs one write. A write the hub leaves unanswered is sent again unless a
// newer edit takes its place; one whose fields the hub does not hold when read back is sent
// once more, and then counts as not taken. A refused or untaken edit falls back to what the
// hub holds.
class EditWriter : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Verified, Refused, NotTaken };

    EditWriter(HubDevice &device, QObject *parent = nullptr);

    // The operator changed the device's configuration or timing records.
    void ConfigEdited();
    void TimingEdited();
    // Stops at once: nothing more is sent, edits not written are dropped.
    void Stop();
    // While held (a job runs), no write starts; one under way finishes.
    void Hold(bool on);

    // An edit that has not reached the hub yet: waiting, being written or read back.
    bool IsBusy() const { return step != Step::Idle || configDue || timingDue; }

    // What a write sends and checks, for the change journal and the tests.
    struct Write
    {
        bool timing = false;
        ConfigBlock config;                            // sent
        ConfigBlock configMask;                        // the operator's bits in it
        ConfigBlock configBefore;                      // the hub's, read before
        TimingWire records[TIMING_RECORD_COUNT];       // sent
        TimingWire recordMasks[TIMING_RECORD_COUNT];
        TimingWire recordsBefore[TIMING_RECORD_COUNT];
    };

signals:
    // A write ended: verified, refused, or not taken after its last try.
    void written(EditWriter::Outcome outcome, const EditWriter::Write &write);
    // A read before a write found the hub changed elsewhere; conflict: in a field the operator
    // changed too (whose value then went out). record: -1 the configuration, else the timing
    // record; before and after: the block as the hub held it then and now.
    void changedElsewhere(bool conflict, int record, const QByteArray &before, const QByteArray &after);
    // The device's blocks changed from an answer (merged, fallen back): what shows them
    // should look again.
    void blocksChanged();

private:
    enum class Step { Idle, ReadBefore, Write, ReadBack };

    void Next();                 // starts the next write when one is due
    void Later(int ms);          // Next (or the step again) after a pause
    void ReadBefore(int record); // config: record -1
    void Send();
    void ReadBack(int record);
    void Checked(bool holds);
    void Ask(const QByteArray &request, std::function<void(int code, const QByteArray &datagram)> answer);

    HubDevice &device;
    QTimer pause;
    std::function<void()> afterPause;
    Step step = Step::Idle;
    bool configDue = false;
    bool timingDue = false;
    bool held = false;
    bool lastWasTiming = false;             // the last write's kind, for taking turns
    bool stopped = false;
    int tries = 0;                          // sends of the current write that the hub did not take
    bool absent[TIMING_RECORD_COUNT] = {};  // records the hub keeps none of
    bool readBackHolds = true;
    bool refused = false;                   // the hub refused the write: read what it holds              // every record read back so far holds the write
    Write current;
};

Q_DECLARE_METATYPE(EditWriter::Outcome)
