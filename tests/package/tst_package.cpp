// The Debian package: built with cpack from this build folder, unpacked into a scratch folder,
// and the three programs run from there. A missing Debian tool fails the suite by name: the
// test command runs on fresh machines after tools/deps.sh, and a skipped check proves nothing.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Result
{
    int code = -1;
    QString out;
};

Result run(const QString &program, const QStringList &args, const QString &workDir = QString(), int timeoutMs = 300000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000)) {
        r.out = program + QStringLiteral(": ") + p.errorString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    r.out = QString::fromUtf8(p.readAll());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packageHoldsThePrograms();
    void programsRunFromTheUnpackedTree_data();
    void programsRunFromTheUnpackedTree();

private:
    QTemporaryDir scratch;
    QString deb;
    QString root;  // the unpacked package
};

void TestPackage::initTestCase()
{
    // dpkg-shlibdeps computes the dependencies while cpack builds the package
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: install dpkg-dev (tools/deps.sh does)").arg(QLatin1String(tool))));
    QVERIFY2(QFileInfo::exists(QStringLiteral(ZOQ_CPACK)), "cpack is missing: install cmake (tools/deps.sh does)");
    QVERIFY(scratch.isValid());

    const QString out = scratch.filePath(QStringLiteral("out"));
    const Result built = run(QStringLiteral(ZOQ_CPACK),
                             {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out, QStringLiteral("--config"),
                              QDir(QStringLiteral(ZOQ_BINARY_DIR)).filePath(QStringLiteral("CPackConfig.cmake"))},
                             QStringLiteral(ZOQ_BINARY_DIR));
    QVERIFY2(built.code == 0, qPrintable(built.out));
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    deb = QDir(out).filePath(debs.first());

    root = scratch.filePath(QStringLiteral("root"));
    const Result unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
    QVERIFY2(unpacked.code == 0, qPrintable(unpacked.out));
}

void TestPackage::packageHoldsThePrograms()
{
    const Result fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                                           QStringLiteral("Depends"), QStringLiteral("Description")});
    QCOMPARE(fields.code, 0);
    QVERIFY2(fields.out.contains(QStringLiteral("Package: zoq-hub-control")), qPrintable(fields.out));
    QVERIFY2(fields.out.contains(QStringLiteral("Description: find, watch and configure camera synchronisation hubs")),
             qPrintable(fields.out));
    // computed from the binaries: the widget program and the Core + Network tools, all on the
    // Qt the build used and on no other
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const char *const libs[] = {"libqt6core6", "libqt6network6", "libqt6widgets6", "libc6"};
    const QLatin1String otherQt("libqt5");
#else
    const char *const libs[] = {"libqt5core5a", "libqt5network5", "libqt5widgets5", "libc6"};
    const QLatin1String otherQt("libqt6");
#endif
    for (const char *lib : libs)
        QVERIFY2(fields.out.contains(QLatin1String(lib)), qPrintable(fields.out));
    QVERIFY2(!fields.out.contains(otherQt), qPrintable(fields.out));

    for (const char *file : {"usr/bin/zoq-hub-control", "usr/bin/zoq-hub", "usr/bin/zoq-hub-sim",
                             "usr/share/applications/zoq-hub-control.desktop",
                             "usr/share/icons/hicolor/256x256/apps/zoq-hub-control.png",
                             "usr/share/man/man1/zoq-hub-control.1.gz", "usr/share/man/man1/zoq-hub.1.gz",
                             "usr/share/man/man1/zoq-hub-sim.1.gz"})
        QVERIFY2(QFileInfo(QDir(root).filePath(QLatin1String(file))).size() > 0, file);
}

void TestPackage::programsRunFromTheUnpackedTree_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zoq-hub-control") << QStringLiteral("zoq-hub-control") << QStringLiteral("Enable production mode.");
    QTest::newRow("zoq-hub") << QStringLiteral("zoq-hub") << QStringLiteral("set-timing HUB INDEX");
    QTest::newRow("zoq-hub-sim") << QStringLiteral("zoq-hub-sim") << QStringLiteral("--print-default");
}

void TestPackage::programsRunFromTheUnpackedTree()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    const QString path = QDir(root).filePath(QStringLiteral("usr/bin/") + program);
    QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
    const Result help = run(path, {QStringLiteral("--help")}, QString(), 30000);
    QVERIFY2(help.code == 0, qPrintable(help.out));
    QVERIFY2(help.out.contains(expected), qPrintable(help.out));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
