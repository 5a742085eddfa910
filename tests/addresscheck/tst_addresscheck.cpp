// The checks a new hub address passes before anything is sent to the hub.
#include "devicelist/AddressCheck.h"

#include <QtTest>

// Runs AddressCheck::Check on pairs of address and mask and compares the problems found, whether
// the address is refused and how many warnings come with it. The rows of check_data feed check,
// which sets the same adapters and listed hubs for every row, so a row's outcome depends on those
// fixed addresses. Two more tests cover the smallest subnets and the masks of every length. The
// metatype lets a list of problems serve as a test column.
Q_DECLARE_METATYPE(QList<AddressCheck::Problem>)

namespace {
constexpr quint32 ip(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}
AdapterInfo adapter(quint32 address, quint32 mask)
{
    AdapterInfo a;
    a.name = QStringLiteral("eth0");
    a.address = address;
    a.mask = mask;
    return a;
}
} // namespace

class TestAddressCheck : public QObject
{
    Q_OBJECT
private slots:
    void check_data()
    {
        using P = AddressCheck::Problem;
        QTest::addColumn<quint32>("address");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QList<AddressCheck::Problem>>("problems");
        QTest::addColumn<bool>("refused");

        const quint32 m24 = ip(255, 255, 255, 0);
        QTest::newRow("ordinary host") << ip(192, 168, 1, 20) << m24 << QList<P>{} << false;
        QTest::newRow("wider mask still reachable") << ip(192, 168, 1, 20) << ip(255, 255, 0, 0) << QList<P>{} << false;
        QTest::newRow("mask with a gap") << ip(192, 168, 1, 20) << ip(255, 0, 255, 0)
                                         << QList<P>{P::MaskNotContiguous} << true;
        QTest::newRow("mask with a stray bit") << ip(192, 168, 1, 20) << ip(255, 255, 255, 1)
                                               << QList<P>{P::MaskNotContiguous} << true;
        QTest::newRow("network address /24") << ip(192, 168, 1, 0) << m24 << QList<P>{P::NetworkAddress} << true;
        QTest::newRow("broadcast address /24") << ip(192, 168, 1, 255) << m24 << QList<P>{P::BroadcastAddress} << true;
        // A /30 leaves two host bits: 16 ends in binary 00, the network address, and 19 in 11, the
        // broadcast address. Hosts are 17 and 18.
        QTest::newRow("network address /30") << ip(192, 168, 1, 16) << ip(255, 255, 255, 252)
                                             << QList<P>{P::NetworkAddress} << true;
        QTest::newRow("broadcast address /30") << ip(192, 168, 1, 19) << ip(255, 255, 255, 252)
                                               << QList<P>{P::BroadcastAddress} << true;
        QTest::newRow(".0 inside a /16 is a host") << ip(192, 168, 1, 0) << ip(255, 255, 0, 0) << QList<P>{} << false;
        QTest::newRow("clash with a listed hub") << ip(192, 168, 1, 30) << m24 << QList<P>{P::AddressInUse} << false;
        QTest::newRow("no adapter on the new subnet") << ip(10, 0, 0, 5) << ip(255, 0, 0, 0)
                                                      << QList<P>{P::NoAdapterOnSubnet} << false;
        QTest::newRow("adapter in the subnet, hub outside the adapter's")
            << ip(192, 168, 2, 20) << ip(255, 255, 0, 0) << QList<P>{P::NoAdapterOnSubnet} << false;
        // The lists are compared in order, so the clash has to be reported before the missing
        // adapter.
        QTest::newRow("clash and unreachable") << ip(10, 1, 1, 1) << m24
                                               << QList<P>{P::AddressInUse, P::NoAdapterOnSubnet} << false;
    }

    void check()
    {
        QFETCH(quint32, address);
        QFETCH(quint32, mask);
        QFETCH(QList<AddressCheck::Problem>, problems);
        QFETCH(bool, refused);

        // This PC: 192.168.1.5/24 and an adapter without an address.
        const QVector<AdapterInfo> adapters{adapter(ip(192, 168, 1, 5), ip(255, 255, 255, 0)), adapter(0, 0)};
        const QVector<quint32> otherHubs{ip(192, 168, 1, 30), ip(10, 1, 1, 1)};
        const AddressCheck::Result r = AddressCheck::Check(address, mask, otherHubs, adapters);
        QCOMPARE(r.problems, problems);
        QCOMPARE(r.refused(), refused);
        // A refused address carries no warnings; otherwise there is one for each problem, two in
        // the last row.
        QCOMPARE(r.warnings.size(), refused ? 0 : problems.size());
    }

    // Subnets of one or two addresses have no network or broadcast address.
    void hostRoutesAllowed()
    {
        const QVector<AdapterInfo> adapters{adapter(ip(192, 168, 1, 4), ip(255, 255, 255, 254))};
        QVERIFY(!AddressCheck::Check(ip(192, 168, 1, 5), ip(255, 255, 255, 254), {}, adapters).refused());
        QVERIFY(!AddressCheck::Check(ip(192, 168, 1, 4), ip(255, 255, 255, 255), {}, {}).refused());
    }

    void contiguousMasks()
    {
        for (int bits = 0; bits <= 32; ++bits) {
            // Shifting a 32-bit value by 32 is undefined, so length 0 is written out. Length 24
            // gives 0xFFFFFF00.
            const quint32 mask = bits == 0 ? 0 : ~0u << (32 - bits);
            QVERIFY2(AddressCheck::IsContiguousMask(mask), qPrintable(QString::number(bits)));
            // A set lowest bit leaves a gap, as in 0xFFFFFF01. Lengths 31 and 32 are left out
            // because the result there is the full mask, which is contiguous.
            if (bits > 0 && bits < 31)
                QVERIFY(!AddressCheck::IsContiguousMask(mask | 1));
        }
    }
};

QTEST_GUILESS_MAIN(TestAddressCheck)
#include "tst_addresscheck.moc"
