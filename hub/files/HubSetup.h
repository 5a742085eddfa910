#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// A hub's whole setup as the hub holds it: its name, its configuration block and its five
// timing records as the hub sent them (HubRequests::ReadTimingWire), with the identity and
// modules of the hub it came from. Its JSON form is readable and stable line by line, so that
// two saved setups can be compared with diff, and it gives back every byte when it is written
// to a hub again.
//
// The configuration's "fields" and the module names are there to be read; the bytes are what
// is written back, and a file whose fields no longer match its bytes is refused.
class HubSetup
{
    Q_DECLARE_TR_FUNCTIONS(HubSetup)
public:
    static constexpr int kVersion = 1;

    HubSetup();

    HubInfo source;      // the hub the setup was read from (kind, serial, firmware, address)
    bool hasName = false;  // false when the hub reported no name of its own
    QString name;
    quint8 moduleTypes[StatusBlock::SLOT_COUNT];
    ConfigBlock config;
    TimingWire timing[TIMING_RECORD_COUNT];

    QByteArray ToJson() const;
    // Checks every value; error names the place of the first mistake, e.g.
    // "timing[2].channels[0].periodNs: not a multiple of 100".
    static bool FromJson(const QByteArray &json, HubSetup *out, QString *error);

    // Why a hub could not store and report name whole (1 to 63 Latin-1 characters, the first
    // printable ASCII); empty when it can.
    static QString NameProblem(const QString &name);
    // "rack hub", "mini hub" or "twelve-port hub".
    static QString KindName(quint32 kind);
};
