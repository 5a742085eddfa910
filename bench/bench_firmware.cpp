// Firmware upload speed: a 1 MiB image (4096 blocks of 256 bytes) uploaded to an emulated
// twelve-port hub by the upload job (FirmwareUpload) that the firmware dialog and zoq-hub
// share: through the dialog, through zoq-hub, and as the job alone on this thread's event loop;
// beside the same blocks sent by a blocking FwWriteBlock loop and by a plain socket ping-pong
// of the same request and reply sizes (270-byte CMD_FW_DATA, 16-byte acknowledgement) to the
// same emulated hub, in the same run. Goal: the dialog and zoq-hub at least 0.9 times the
// plain ping-pong. Printed, never asserted: the exit code says whether every upload worked.
//
// The dialog's rate is taken from its progress bar, the job's from its progress signal:
// blocks acknowledged between the first and the last step, over the time between them, so
// that the pause after CMD_FW_BEGIN does not count. zoq-hub runs as its own process; its rate
// is read off the emulator's record (the times the first and the last block arrived, to the
// millisecond), which leaves out the tool's start and its discovery request in the same way.
// The other two paths time their block loop alone.
//
// Run inside the loopback-only namespace, on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen tests/netns-run.sh build/bench/bench_firmware [rounds]
#include "firmware/FwUpdDlg.h"
#include "gui/QHubApplication.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/files/FirmwareImage.h"
#include "hub/session/FirmwareUpload.h"
#include "hub/wire/HubRequests.h"
#include "hub/session/HubSession.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/UdpResponder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kImageBytes = 1 << 20;
constexpr int kBlocks = kImageBytes / FW_BLOCK_SIZE;
const char *const kHub = "127.0.0.2";

HubInfo hubInfo() { return TestEnv::emulatedHub(20, kHub, 20240001, "Crash 12"); }

QByteArray image()
{
    QByteArray b(kImageBytes, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char(i * 31 + i / 251);
    return b;
}

// Notes the first and the last step of an upload's progress (a step of 0 is the begin, not a
// block) and gives the blocks per second between them.
class ProgressClock
{
public:
    ProgressClock() { clock.start(); }
    void Step(int value)
    {
        if (value <= 0)
            return;
        if (firstValue < 0) {
            firstValue = value;
            firstNs = clock.nsecsElapsed();
        }
        lastValue = value;
        lastNs = clock.nsecsElapsed();
    }
    // 0 unless the last step was lastExpected.
    double Rate(int lastExpected) const
    {
        if (lastValue != lastExpected || lastNs <= firstNs)
            return 0.0;
        return double(lastValue - firstValue) * 1e9 / double(lastNs - firstNs);
    }

private:
    QElapsedTimer clock;
    int firstValue = -1, lastValue = -1;
    qint64 firstNs = 0, lastNs = 0;
};

// Blocks per second through the dialog, read off its progress bar; 0 when the upload failed.
double viaDialog(HubSession &session, const QString &path)
{
    FwUpdDlg dialog(session);
    ModalResponder modal;
    modal.expectFile(path);
    dialog.OnSelectFile();
    auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("firmwareProgress"));
    ProgressClock progress;
    QObject::connect(bar, &QProgressBar::valueChanged, [&progress](int value) { progress.Step(value); });
    dialog.OnProgramFile();
    // Sleeps until the next event, as the window's own loop does. (The overload with a time
    // limit never sleeps: it would spin the window's thread and take a core from the upload.)
    while (dialog.IsBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The bar shows the number of the block last acknowledged, counted from 0.
    return progress.Rate(kBlocks - 1);
}

// Blocks per second of the upload job alone, from its progress signal, as the dialog's bar.
double viaJob(const QString &path)
{
    FirmwareImage image;
    if (image.Load(path) != FirmwareImage::Check::Ok)
        return 0.0;
    FirmwareUpload upload(hubInfo(), image, 0);
    ProgressClock progress;
    bool done = false;
    QEventLoop loop;
    QObject::connect(&upload, &FirmwareUpload::progress, [&progress](int sent, int) { progress.Step(sent); });
    QObject::connect(&upload, &FirmwareUpload::finished, [&](FirmwareUpload::Result result, int) {
        done = result == FirmwareUpload::Result::Done;
        loop.quit();
    });
    upload.Start();
    if (upload.IsRunning())
        loop.exec();
    return done ? progress.Rate(kBlocks) : 0.0;
}

// Blocks per second of `zoq-hub firmware`, from the times its blocks reached the hub.
double viaTool(HubSim &sim, const QString &path)
{
    sim.clearRecords();
    QProcess tool;
    tool.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")),
               {QStringLiteral("firmware"), QLatin1String(kHub), path, QStringLiteral("--image"), QStringLiteral("0")});
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        std::fprintf(stderr, "zoq-hub: %s\n", tool.readAllStandardError().constData());
        return 0.0;
    }
    // The emulator notes a datagram after it answered it: the last block of the path before
    // may be noted after clearRecords, and the tool's last one after the tool has ended. The
    // tool's blocks are those after its CMD_FW_BEGIN.
    QList<HubSim::Record> blocks;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        blocks.clear();
        bool begun = false;
        for (const HubSim::Record &r : sim.records()) {
            if (r.command == CMD_FW_BEGIN)
                begun = true;
            else if (begun && r.command == CMD_FW_DATA)
                blocks.append(r);
        }
        if (blocks.size() >= kBlocks || waited.elapsed() >= 5000)
            break;
        QThread::msleep(20);
    }
    if (blocks.size() != kBlocks) {
        std::fprintf(stderr, "zoq-hub: the emulator noted %d blocks of %d\n", int(blocks.size()), kBlocks);
        return 0.0;
    }
    auto at = [](const HubSim::Record &r) {
        return QDateTime::fromString(r.json.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    };
    const qint64 ms = at(blocks.first()).msecsTo(at(blocks.last()));
    return ms > 0 ? double(kBlocks - 1) * 1000.0 / double(ms) : 0.0;
}

// Blocks per second of the blocking FwWriteBlock called in a loop.
double viaExchange(const HubInfo &info, const QByteArray &data)
{
    if (HubRequests::FwBegin(info, kBlocks, 0) != 0)
        return 0.0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kBlocks; ++i)
        if (HubRequests::FwWriteBlock(info, quint32(i), data.constData() + i * FW_BLOCK_SIZE, FW_BLOCK_SIZE) != 0)
            return 0.0;
    return double(kBlocks) * 1e9 / double(clock.nsecsElapsed());
}

// Blocks per second of a plain socket sending the same requests and waiting for each reply.
double viaPlainSocket(const QByteArray &data)
{
    const int fd = TestNet::openUdp(TestNet::ip("127.0.0.1"), 0);
    if (fd < 0)
        return 0.0;
    auto roundTrip = [fd](const QByteArray &request, quint8 *reply) {
        TestNet::sendTo(fd, request, TestNet::ip(kHub), HUB_PORT);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, TIMEOUT_FW_DATA) <= 0)
            return -1;
        return int(::recv(fd, reply, MAX_DATAGRAM, 0));
    };
    std::vector<quint8> reply(MAX_DATAGRAM);
    double rate = 0.0;
    if (roundTrip(HubCommands::BuildFwBegin(kBlocks, 0), reply.data()) == REPLY_FW_BEGIN && reply[HDR_STATUS] == 0) {
        QByteArray request(REQ_FW_DATA, '\0');
        std::memcpy(request.data(), HubCommands::BuildFwData(0, data.constData(), 0).constData(), HEADER_SIZE);
        auto *out = reinterpret_cast<quint8 *>(request.data());
        QElapsedTimer clock;
        clock.start();
        int i = 0;
        for (; i < kBlocks; ++i) {
            HubBytes::setU32(out, FW_DATA_INDEX, quint32(i));
            std::memcpy(out + FW_DATA_BYTES, data.constData() + i * FW_BLOCK_SIZE, FW_BLOCK_SIZE);
            if (roundTrip(request, reply.data()) != REPLY_FW_DATA || reply[HDR_STATUS] != 0 ||
                HubBytes::u32(reply.data(), FW_DATA_ECHO) != quint32(i))
                break;
        }
        if (i == kBlocks)
            rate = double(kBlocks) * 1e9 / double(clock.nsecsElapsed());
    }
    ::close(fd);
    return rate;
}

// CPU time (user + system) of this process, or of its ended children, in microseconds.
double cpuUs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Runs an upload path and notes the CPU it cost per block: on a shared machine the CPU a
// block takes varies less than its time on the wall.
double withCpu(int who, const std::function<double()> &path, std::vector<double> *perBlock)
{
    const double before = cpuUs(who);
    const double rate = path();
    perBlock->push_back((cpuUs(who) - before) / kBlocks);
    return rate;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QHubApplication::PreparePlatform();
    int appArgc = 1;
    QHubApplication app(appArgc, argv);
    app.setOrganizationName(QStringLiteral("ZOQ"));
    app.setApplicationName(QStringLiteral("ZOQ Hub Control bench"));
    QLoggingCategory::setFilterRules(QStringLiteral("zoq.*.debug=false"));

    const QJsonObject hub{{"address", kHub}, {"kind", 20}, {"living", false}};
    HubSim sim;
    if (!sim.start(QJsonDocument(QJsonObject{{"hubs", QJsonArray{hub}}}).toJson(), {QStringLiteral("--static")})) {
        std::fprintf(stderr, "%s\n(run inside tests/netns-run.sh)\n", qPrintable(sim.output()));
        return 1;
    }
    QTemporaryDir dir;
    const QByteArray data = image();
    const QString path = dir.filePath(QStringLiteral("image.rpd"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return 1;
    file.close();

    HubSession session;
    session.Open(hubInfo(), 3200);
    std::printf("Firmware upload of 1 MiB (%d blocks of %d bytes) to an emulated twelve-port hub on loopback\n",
                kBlocks, FW_BLOCK_SIZE);
    std::printf("blocks per second; the five paths of a round run back to back, so the ratios of a round\n"
                "are read on the same load of the machine; the dialog, zoq-hub and the job run FirmwareUpload\n");
    std::printf("%-7s %10s %10s %10s %12s %10s %10s %10s %10s\n", "round", "dialog", "zoq-hub", "job",
                "FwWriteBlock", "plain", "dialog/pl", "zoq-hub/pl", "job/pl");
    std::vector<double> dialog, tool, job, exchange, plain, ratio, toolRatio, jobRatio;
    std::vector<double> cpuDialog, cpuTool, cpuJob, cpuExchange, cpuPlain;
    bool failed = false;
    for (int r = 0; r < rounds; ++r) {
        const double d = withCpu(RUSAGE_SELF, [&] { return viaDialog(session, path); }, &cpuDialog);
        const double t = withCpu(RUSAGE_CHILDREN, [&] { return viaTool(sim, path); }, &cpuTool);
        const double j = withCpu(RUSAGE_SELF, [&] { return viaJob(path); }, &cpuJob);
        const double e = withCpu(RUSAGE_SELF, [&] { return viaExchange(hubInfo(), data); }, &cpuExchange);
        const double p = withCpu(RUSAGE_SELF, [&] { return viaPlainSocket(data); }, &cpuPlain);
        failed = failed || d <= 0 || t <= 0 || j <= 0 || e <= 0 || p <= 0;
        dialog.push_back(d);
        tool.push_back(t);
        job.push_back(j);
        exchange.push_back(e);
        plain.push_back(p);
        ratio.push_back(p > 0 ? d / p : 0.0);
        toolRatio.push_back(p > 0 ? t / p : 0.0);
        jobRatio.push_back(p > 0 ? j / p : 0.0);
        std::printf("%-7d %10.0f %10.0f %10.0f %12.0f %10.0f %10.2f %10.2f %10.2f\n", r + 1, d, t, j, e, p,
                    ratio.back(), toolRatio.back(), jobRatio.back());
    }
    const double m = median(ratio), mt = median(toolRatio), mj = median(jobRatio);
    std::printf("%-7s %10.0f %10.0f %10.0f %12.0f %10.0f %10.2f %10.2f %10.2f\n", "median", median(dialog),
                median(tool), median(job), median(exchange), median(plain), m, mt, mj);
    std::printf("us per block, medians: dialog %.1f, zoq-hub %.1f, job %.1f, FwWriteBlock %.1f, plain socket %.1f\n",
                1e6 / median(dialog), 1e6 / median(tool), 1e6 / median(job), 1e6 / median(exchange),
                1e6 / median(plain));
    std::printf("CPU us per block of the uploading process, medians (the emulator not counted; zoq-hub's includes\n"
                "its start): dialog %.1f, zoq-hub %.1f, job %.1f, FwWriteBlock %.1f, plain socket %.1f\n",
                median(cpuDialog), median(cpuTool), median(cpuJob), median(cpuExchange), median(cpuPlain));
    std::printf("goal: upload dialog >= 0.90 x plain socket ping-pong: %.2f, %s\n", m, m >= 0.9 ? "met" : "NOT MET");
    std::printf("goal: zoq-hub >= 0.90 x plain socket ping-pong: %.2f, %s\n", mt, mt >= 0.9 ? "met" : "NOT MET");
    if (failed)
        std::printf("SOME UPLOADS FAILED\n");
    return failed ? 1 : 0;
}
