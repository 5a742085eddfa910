// The short bounded pass of the fuzz targets, in every build: each seed of fuzz/corpus, then
// mutations of the seeds drawn from a fixed generator, through the target itself. A broken
// promise aborts the suite; in an AddressSanitizer build the sanitizers watch too. The long
// libFuzzer runs are tools/fuzz.sh.
#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

constexpr int DEFAULT_MUTATIONS = 20000;
constexpr int INPUT_LIMIT = 4096;

// A few changes of the kinds that find decoder faults: bytes and bits, sizes near the
// protocol's, a length field that matches or not, cut and repeated pieces.
void mutate(QByteArray &in, QRandomGenerator &rng)
{
    static const quint8 interesting[] = {0, 1, 3, 0x0A, 0x62, 0x7F, 0x80, 0x92, 0x9A, 0xFE, 0xFF};
    const int changes = 1 + int(rng.bounded(6));
    for (int c = 0; c < changes; ++c) {
        const int size = in.size();
        const int at = size > 0 ? int(rng.bounded(size)) : 0;
        switch (rng.bounded(8)) {
        case 0:
            if (size > 0)
                in[at] = char(quint8(in[at]) ^ quint8(1u << rng.bounded(8)));
            break;
        case 1:
            if (size > 0)
                in[at] = char(interesting[rng.bounded(int(sizeof interesting))]);
            break;
        case 2:
            in.insert(at, char(rng.bounded(256)));
            break;
        case 3:
            if (size > 0)
                in.remove(at, 1 + int(rng.bounded(qMin(size - at, 16))));
            break;
        case 4:
            in.truncate(at);
            break;
        case 5:
            if (size > 0)
                in.insert(int(rng.bounded(size + 1)), in.mid(at, 1 + int(rng.bounded(64))));
            break;
        case 6:
            in.append(QByteArray(int(rng.bounded(200)), char(rng.bounded(256))));
            break;
        default:
            // The length field of a reply starting at a random place made to fit, or not.
            if (size >= at + 6) {
                const int length = rng.bounded(2) ? size - at : int(rng.bounded(65536));
                in[at + 4] = char(length & 0xFF);
                in[at + 5] = char(length >> 8);
            }
            break;
        }
    }
    if (in.size() > INPUT_LIMIT)
        in.truncate(INPUT_LIMIT);
}

int run(FuzzTargets::Target target, const QByteArray &in)
{
    return target(reinterpret_cast<const uint8_t *>(in.constData()), size_t(in.size()));
}

}  // namespace

class TestFuzz : public QObject
{
    Q_OBJECT
private slots:
    void boundedPass_data()
    {
        QTest::addColumn<int>("target");
        int count = 0;
        const FuzzTargets::Entry *all = FuzzTargets::All(&count);
        for (int i = 0; i < count; ++i)
            QTest::newRow(all[i].name) << i;
    }

    void boundedPass()
    {
        QFETCH(int, target);
        const FuzzTargets::Entry &entry = FuzzTargets::All(nullptr)[target];
        const QDir folder(QStringLiteral(ZOQ_SOURCE_DIR "/fuzz/corpus/") + QLatin1String(entry.name));
        QVector<QByteArray> seeds;
        for (const QString &file : folder.entryList(QDir::Files, QDir::Name)) {
            QFile f(folder.filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            seeds.append(f.readAll());
        }
        QVERIFY2(!seeds.isEmpty(), qPrintable(folder.path()));
        seeds.append(QByteArray());
        for (const QByteArray &seed : qAsConst(seeds))
            QCOMPARE(run(entry.run, seed), 0);

        const int mutations = qEnvironmentVariableIsSet("ZOQ_FUZZ_RUNS") ? qEnvironmentVariableIntValue("ZOQ_FUZZ_RUNS")
                                                                          : DEFAULT_MUTATIONS;
        QRandomGenerator rng(quint32(target + 1));
        for (int i = 0; i < mutations; ++i) {
            QByteArray in = seeds[int(rng.bounded(seeds.size()))];
            mutate(in, rng);
            QCOMPARE(run(entry.run, in), 0);
        }
        qInfo("%s: %d seeds and %d mutations", entry.name, int(seeds.size()), mutations);
    }
};

QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_fuzz.moc"
