#include "CommandHub.h"

#include "CliContext.h"
#include "hub/wire/HubRequests.h"


CommandHub::CommandHub(CliContext &context, const HubTarget &hub) : ctx(context), target(hub)
{
    device.Open(target.info);
}

CommandHub::~CommandHub()
{
    // as a view does when it closes
    HubRequests::Release(target.info);
    device.Close();
}

int CommandHub::WithStatus(CliContext &ctx, const QString &hub, bool identify,
                           const std::function<int(CommandHub &)> &body)
{
    HubTarget target;
    int rc = HubTarget::Resolve(ctx, hub, identify, &target);
    if (rc != ExitOk)
        return rc;
    CommandHub session(ctx, target);
    if ((rc = session.ReadStatus()) != ExitOk)
        return rc;
    return body(session);
}

int CommandHub::Run(const std::function<int()> &request, const QString &what, Retry retry)
{
    const CliContext::Try outcome = ctx.Attempt(retry == Retry::WhenSilent, what, target.info.hubAddress, [this, &request] {
        if (request() == 0)
            return CliContext::Try::Done;
        return ctx.watch.LastReply().isEmpty() ? CliContext::Try::Silent : CliContext::Try::Failed;
    });
    return outcome == CliContext::Try::Done ? ExitOk : ctx.Explain(target.info, what);
}

int CommandHub::ReadStatus()
{
    return Run([this] {
        StatusBlock status;
        if (HubRequests::ReadStatus(target.info, status) != 0)
            return 1;
        device.AcceptStatus(status);
        return 0;
    }, tr("the status request"), Retry::WhenSilent);
}

int CommandHub::ReadConfig()
{
    return Run([this] {
        ConfigBlock config;
        if (HubRequests::ReadConfig(target.info, config) != 0)
            return 1;
        device.AcceptConfig(config);
        return 0;
    }, tr("the configuration request"), Retry::WhenSilent);
}

int CommandHub::ReadTiming(int index)
{
    return Run([this, index] {
        TimingWire wire;
        if (HubRequests::ReadTimingWire(target.info, index, wire) != 0)
            return 1;
        device.AcceptWireTiming(index, wire);
        return 0;
    }, tr("the request for timing record %1").arg(index), Retry::WhenSilent);
}

int CommandHub::ReadHeld(int index, TimingWire &wire)
{
    return Run([this, index, &wire] { return HubRequests::ReadTimingWire(target.info, index, wire); },
               tr("the request for timing record %1").arg(index), Retry::WhenSilent);
}

int CommandHub::WriteHeld(const TimingWire wire[TIMING_RECORD_COUNT])
{
    // All five records travel whole: sent again, they leave the hub as sent once.
    return Run([this, wire] { return HubRequests::WriteTimingWire(target.info, wire); }, tr("the timing records"),
               Retry::WhenSilent);
}

int CommandHub::WriteConfig(const ConfigBlock &config)
{
    return Run([this, &config] { return HubRequests::WriteConfig(target.info, config, false); }, tr("the configuration"),
               Retry::WhenSilent);
}

int CommandHub::SetName(const QString &name)
{
    const QString what = tr("the new name");
    const int rc = Run([this, &name] { return HubRequests::SetName(target.info, name); }, what, Retry::WhenSilent);
    if (rc != ExitOk)
        return rc;
    const QByteArray reply = ctx.watch.LastReply();
    if (reply.size() > HDR_STATUS && reply[HDR_STATUS] != 0)
        return ctx.Explain(target.info, what);
    return ExitOk;
}
