// The Debian packages: built with cpack from this build folder (twice, to see that the same
// build gives the same files), checked with lintian, unpacked into a scratch folder, and the
// programs run from there without a display. A missing Debian tool fails the suite by name: the
// test command runs on fresh machines after tools/deps.sh, and a skipped check proves nothing.
#include "ZoqVersion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a finished command leaves behind. A code of -1 means that it did not start, crashed or was
// killed for taking too long, so a check for 0 covers these cases as well.
struct Result
{
    int code = -1;
    QString out;
};

// Runs a command and blocks until it ends or timeoutMs has passed, five minutes by default. It
// never fails a test itself: callers check code and pass out to QVERIFY2 as the message.
Result run(const QString &program, const QStringList &args, const QString &workDir = QString(), int timeoutMs = 300000,
           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    // Standard error goes into the same text as standard output, so a failure message holds the
    // tool's own complaint.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Result r;
    // A program that cannot be started has no output, so the text names the program and Qt's
    // reason, and code keeps its -1.
    if (!p.waitForStarted(10000)) {
        r.out = program + QStringLiteral(": ") + p.errorString();
        return r;
    }
    // After the kill a second wait is needed for QProcess to notice the end. The process then
    // counts as crashed, which gives -1, and what it printed until then is still returned.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    r.out = QString::fromUtf8(p.readAll());
    // exitCode() has a meaning only after a normal exit.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The packages the build must give, no more and no fewer: initTestCase() compares both the number
// and the names. A new package has to be added here, and the tests that loop over this list then
// check it too.
const QStringList PACKAGES{QStringLiteral("zoq-hub-control"), QStringLiteral("zoq-hub-sim"),
                           QStringLiteral("zoq-hub-dissector"), QStringLiteral("zoq-hub-exporter")};

} // namespace

// initTestCase() builds the packages twice and unpacks the first set; the tests then read the
// unpacked trees under root() and the .deb files in debs. Qt Test runs the private slots in the
// order declared here, not in the order of the definitions below, and some tests rely on that
// order.
class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packagesSplitByAudience_data();
    void packagesSplitByAudience();
    void noFileInTwoPackages();
    void fieldsAndDependencies_data();
    void fieldsAndDependencies();
    void copyrightAndChangelog();
    void manPagesNameInstalledFiles();
    void dissectorWhereWiresharkLoadsLuaPlugins();
    void exporterServiceIsHardened();
    void operatorPackageMakesTheSharingGroup();
    void resourcesCarryNoFileTimes();
    // Has to stay ahead of hardenedAsDebianBuildsIt(), which reads the report this test leaves in
    // lintianSaid.
    void lintianFindsNothing();
    void hardenedAsDebianBuildsIt();
    void sameBuildGivesTheSamePackages();
    void programsAnswerWithoutDisplay_data();
    void programsAnswerWithoutDisplay();

private:
    void startPackages(QProcess &cpack, const QString &outDir);
    QStringList finishPackages(QProcess &cpack, const QString &outDir);
    QString root(const QString &package) const { return scratch.filePath(QStringLiteral("root/") + package); }
    QStringList contents(const QString &package) const;

    // Holds both output folders and the unpacked trees, and is deleted with the object. Declared
    // before second, it is destroyed after it, so a cpack still running has been ended by
    // QProcess's destructor before its folder goes away.
    QTemporaryDir scratch;
    // Filled by initTestCase() from the first run only; the second run's files are compared
    // against these.
    QMap<QString, QString> debs;  // package name -> .deb
    QProcess second;              // the same packages built again, a second later
    QString lintianSaid;          // lintian's report on the packages, informational tags included
    // Tells a report without findings from no report at all: with an empty lintianSaid, a search
    // for unwanted tags would pass without having checked anything.
    bool lintianRan = false;
};

// Starts cpack and returns at once; finishPackages() waits for it and collects the result. The two
// are separate so that two builds can run side by side. The caller keeps the QProcess alive in
// between.
void TestPackage::startPackages(QProcess &cpack, const QString &outDir)
{
    // the packaging decides the file dates itself
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A date inherited from the caller's environment would be the same for both runs, so they
    // could agree even if the packaging fixed no date of its own.
    env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    cpack.setProcessChannelMode(QProcess::MergedChannels);
    cpack.setProcessEnvironment(env);
    cpack.setWorkingDirectory(QStringLiteral(ZOQ_BINARY_DIR));
    // each run installs and packs under its own output folder, so two runs can overlap
    cpack.start(QStringLiteral(ZOQ_CPACK),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), outDir, QStringLiteral("--config"),
                 QDir(QStringLiteral(ZOQ_BINARY_DIR)).filePath(QStringLiteral("CPackConfig.cmake"))});
}

// Waits up to five minutes and returns the full paths of the .deb files, sorted by name. On a
// failure it prints cpack's output as a warning and returns an empty list, which the callers catch
// by comparing the number of files.
QStringList TestPackage::finishPackages(QProcess &cpack, const QString &outDir)
{
    if (!cpack.waitForFinished(300000) || cpack.exitStatus() != QProcess::NormalExit || cpack.exitCode() != 0) {
        qWarning("cpack: %s %s", qPrintable(cpack.errorString()), cpack.readAll().constData());
        return {};
    }
    QStringList found;
    for (const QString &name : QDir(outDir).entryList({QStringLiteral("*.deb")}, QDir::Files, QDir::Name))
        found << QDir(outDir).filePath(name);
    return found;
}

// Lists a package's unpacked files as sorted paths without a leading slash, such as
// usr/bin/zoq-hub. Hidden files are included so that a stray one is noticed too. Folders are not
// listed, since packages may share those.
QStringList TestPackage::contents(const QString &package) const
{
    QStringList files;
    QDirIterator it(root(package), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root(package)).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Qt Test runs this before the other slots and skips them all if it fails, so they can take the
// unpacked packages for granted.
void TestPackage::initTestCase()
{
    // dpkg-shlibdeps computes the dependencies while cpack builds the packages
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: install dpkg-dev (tools/deps.sh does)").arg(QLatin1String(tool))));
    QVERIFY2(QFileInfo::exists(QStringLiteral(ZOQ_CPACK)), "cpack is missing: install cmake (tools/deps.sh does)");
    QVERIFY(scratch.isValid());

    QProcess first;
    startPackages(first, scratch.filePath(QStringLiteral("out")));
    // a second later, with every file installed anew, while the first run still packs
    QTest::qWait(1100);
    // The wait of 1.1 seconds carries the second run into a later whole second. A file time that
    // slipped into a package would then differ between the two runs, and
    // sameBuildGivesTheSamePackages() would show it.
    startPackages(second, scratch.filePath(QStringLiteral("again")));
    // Only the first run is awaited here. The second goes on while the tests run and is collected
    // by sameBuildGivesTheSamePackages().
    const QStringList built = finishPackages(first, scratch.filePath(QStringLiteral("out")));
    QCOMPARE(built.size(), PACKAGES.size());
    for (const QString &deb : built) {
        // The name is what stands before the first underscore: zoq-hub-sim_VERSION_ARCH.deb gives
        // zoq-hub-sim. Debian package names cannot contain an underscore, so the cut is
        // unambiguous.
        const QString package = QFileInfo(deb).fileName().section(QLatin1Char('_'), 0, 0);
        QVERIFY2(PACKAGES.contains(package), qPrintable(deb));
        // Debian's file name: package, version, architecture
        QVERIFY2(QFileInfo(deb).fileName().startsWith(package + QStringLiteral("_" ZOQ_VERSION "_")), qPrintable(deb));
        debs.insert(package, deb);
        QVERIFY(QDir().mkpath(root(package)));
        // -x only unpacks the files. Nothing is installed, no maintainer script runs and no root
        // rights are needed.
        const Result unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root(package)});
        QVERIFY2(unpacked.code == 0, qPrintable(unpacked.out));
    }
}

void TestPackage::packagesSplitByAudience_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("files");
    // the operator's program and its tool; the emulator is not on an operator's PATH
    QTest::newRow("operator") << QStringLiteral("zoq-hub-control")
                              << QStringList{"usr/bin/zoq-hub-control",
                                             "usr/bin/zoq-hub",
                                             "usr/share/applications/zoq-hub-control.desktop",
                                             "usr/share/icons/hicolor/256x256/apps/zoq-hub-control.png",
                                             "usr/share/man/man1/zoq-hub-control.1.gz",
                                             "usr/share/man/man1/zoq-hub.1.gz"};
    QTest::newRow("emulator") << QStringLiteral("zoq-hub-sim")
                              << QStringList{"usr/bin/zoq-hub-sim", "usr/share/man/man1/zoq-hub-sim.1.gz"};
    // No file is listed because the plugin's folder depends on the architecture;
    // dissectorWhereWiresharkLoadsLuaPlugins() checks its place.
    QTest::newRow("dissector") << QStringLiteral("zoq-hub-dissector") << QStringList{};
    // the watching machine's service, rules and dashboard; an operator's PC gets none of them
    QTest::newRow("exporter") << QStringLiteral("zoq-hub-exporter")
                              << QStringList{"usr/lib/systemd/system/zoq-hub-exporter.service",
                                             "usr/share/zoq-hub-exporter/zoq-hub-alerts.yml",
                                             "usr/share/zoq-hub-exporter/zoq-hub-dashboard.json"};
}

void TestPackage::packagesSplitByAudience()
{
    QFETCH(QString, package);
    QFETCH(QStringList, files);
    files << QStringLiteral("usr/share/doc/%1/copyright").arg(package)
          << QStringLiteral("usr/share/doc/%1/changelog.gz").arg(package);
    // QFileInfo gives size 0 for a file that does not exist, so this one check catches both a
    // missing and an empty file.
    for (const QString &file : files)
        QVERIFY2(QFileInfo(QDir(root(package)).filePath(file)).size() > 0, qPrintable(package + QLatin1Char(':') + file));
    // The other direction: a file of the emulator, a Lua script or a systemd unit may turn up only
    // in its own package. Each condition reads as "if the path matches, the package must be this
    // one".
    for (const QString &file : contents(package)) {
        QVERIFY2(!file.contains(QLatin1String("zoq-hub-sim")) || package == QLatin1String("zoq-hub-sim"), qPrintable(file));
        QVERIFY2(!file.endsWith(QLatin1String(".lua")) || package == QLatin1String("zoq-hub-dissector"), qPrintable(file));
        QVERIFY2(!file.contains(QLatin1String("lib/systemd")) || package == QLatin1String("zoq-hub-exporter"), qPrintable(file));
    }
}

void TestPackage::noFileInTwoPackages()
{
    // dpkg refuses to install two packages that both own a file
    QMap<QString, QString> owner;
    // Remembers the first package that has each path, so a second one with the same path fails
    // with both names in the message.
    for (const QString &package : PACKAGES) {
        for (const QString &file : contents(package)) {
            QVERIFY2(!owner.contains(file), qPrintable(file + QStringLiteral(" in ") + owner.value(file) + QStringLiteral(" and ") + package));
            owner.insert(file, package);
        }
    }
}

// Both lists hold pieces of text to look for in the Depends field. otherQt is only the start of a
// library name, so it rules out every library of the other Qt version.
void TestPackage::fieldsAndDependencies_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("depends");
    QTest::addColumn<QStringList>("notDepends");
    // computed from the binaries, on the Qt the build used and on no other; the emulator and the
    // tool need no widgets
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString core = QStringLiteral("libqt6core6"), network = QStringLiteral("libqt6network6"),
                  widgets = QStringLiteral("libqt6widgets6"), otherQt = QStringLiteral("libqt5");
#else
    const QString core = QStringLiteral("libqt5core5a"), network = QStringLiteral("libqt5network5"),
                  widgets = QStringLiteral("libqt5widgets5"), otherQt = QStringLiteral("libqt6");
#endif
    QTest::newRow("operator") << QStringLiteral("zoq-hub-control") << QStringList{core, network, widgets, "libc6"}
                              << QStringList{otherQt};
    QTest::newRow("emulator") << QStringLiteral("zoq-hub-sim") << QStringList{core, network, "libc6"}
                              << QStringList{otherQt, widgets};
    // A script needs no Qt, and "libqt" without a number rules out both versions.
    QTest::newRow("dissector") << QStringLiteral("zoq-hub-dissector") << QStringList{"wireshark-common"}
                               << QStringList{"libqt"};
    // its service runs the zoq-hub of the same build
    QTest::newRow("exporter") << QStringLiteral("zoq-hub-exporter") << QStringList{"zoq-hub-control (= " ZOQ_VERSION ")"}
                              << QStringList{"libqt"};
}

void TestPackage::fieldsAndDependencies()
{
    QFETCH(QString, package);
    QFETCH(QStringList, depends);
    QFETCH(QStringList, notDepends);
    // With several field names dpkg-deb prints "Name: value" lines, which the checks below look
    // for. Asked for a single field it would print the bare value.
    const Result fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), debs.value(package), QStringLiteral("Package"),
                                                           QStringLiteral("Version"), QStringLiteral("Architecture"),
                                                           QStringLiteral("Depends")});
    QCOMPARE(fields.code, 0);
    QVERIFY2(fields.out.contains(QStringLiteral("Package: ") + package + QLatin1Char('\n')), qPrintable(fields.out));
    // the version the programs print
    QVERIFY2(fields.out.contains(QStringLiteral("Version: " ZOQ_VERSION "\n")), qPrintable(fields.out));
    // the plugin's folder carries the multiarch triplet, so even the dissector is built for one
    // architecture
    const Result arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QVERIFY2(fields.out.contains(QStringLiteral("Architecture: ") + arch.out.trimmed() + QLatin1Char('\n')), qPrintable(fields.out));
    // Takes everything after the first "Depends:". A package without that field gives an empty
    // string, so the first expected library fails the test.
    const QString depends_ = fields.out.section(QStringLiteral("Depends:"), 1);
    // A part of the name is enough, so a longer package name such as libqt6core6t64 satisfies
    // libqt6core6 as well.
    for (const QString &lib : depends)
        QVERIFY2(depends_.contains(lib), qPrintable(fields.out));
    for (const QString &lib : notDepends)
        QVERIFY2(!depends_.contains(lib), qPrintable(fields.out));
}

void TestPackage::copyrightAndChangelog()
{
    for (const QString &package : PACKAGES) {
        const QString doc = QDir(root(package)).filePath(QStringLiteral("usr/share/doc/") + package);
        QFile copyright(doc + QStringLiteral("/copyright"));
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        QCOMPARE(copyright.readLine().trimmed(),
                 QByteArray("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
        // the newest entry is this version, and the file dates come from it (see below)
        const Result changelog = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), doc + QStringLiteral("/changelog.gz")});
        QCOMPARE(changelog.code, 0);
        // The same name is expected in every package: the changelog is headed by zoq-hub-control,
        // not by the package that carries it.
        QVERIFY2(changelog.out.startsWith(QStringLiteral("zoq-hub-control (" ZOQ_VERSION ") ")), qPrintable(changelog.out));
        // Looks for an entry's closing line: a blank, two dashes, a name, a mail address in angle
        // brackets, exactly two blanks, then a three-letter weekday and the day. Debian's tools
        // depend on this spacing.
        QVERIFY2(QRegularExpression(QStringLiteral("\n -- [^<>\n]+ <[^<>@\n]+@[^<>@\n]+>  \\w{3}, \\d")).match(changelog.out).hasMatch(),
                 qPrintable(changelog.out));
    }
}

// A file a manual page lists under FILES is one the packages install (its own package, or the
// one the page names beside it, as the exporter's service); a user's own files, under ~, aside.
void TestPackage::manPagesNameInstalledFiles()
{
    // Counts the paths checked. Without it the test would pass if the pattern below stopped
    // matching and no path was looked at.
    int named = 0;
    for (const QString &package : PACKAGES) {
        for (const QString &file : contents(package).filter(QRegularExpression(QStringLiteral("^usr/share/man/man1/.*\\.1\\.gz$")))) {
            const Result page = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), QDir(root(package)).filePath(file)});
            QCOMPARE(page.code, 0);
            // Cuts out the text between the FILES heading and the next section heading. A page
            // without a FILES section gives an empty string and so adds no entries.
            const QString files = page.out.section(QStringLiteral("\n.SH FILES\n"), 1, 1).section(QStringLiteral("\n.SH "), 0, 0);
            // Matches a line holding only .I and an absolute path. A path under ~ does not start
            // with a slash and is passed over.
            const QRegularExpression entry(QStringLiteral("^\\.I (/\\S+)$"), QRegularExpression::MultilineOption);
            for (auto it = entry.globalMatch(files); it.hasNext();) {
                const QString path = it.next().captured(1);
                bool installed = false;
                // One package that has the file is enough. The path brings its own leading slash,
                // so it can be appended directly to the root folder.
                for (const QString &any : PACKAGES)
                    installed = installed || QFileInfo::exists(root(any) + path);
                QVERIFY2(installed, qPrintable(file + QStringLiteral(" names ") + path));
                ++named;
            }
        }
    }
    QVERIFY(named > 0);
}

void TestPackage::dissectorWhereWiresharkLoadsLuaPlugins()
{
    // Exactly one script is expected, so lua.first() below is the plugin itself.
    const QStringList lua = contents(QStringLiteral("zoq-hub-dissector")).filter(QRegularExpression(QStringLiteral("\\.lua$")));
    QCOMPARE(lua.size(), 1);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty(), "tshark is missing (tools/deps.sh installs it)");
    // Wireshark names the folder it scans for Lua plugins
    const Result folders = run(QStringLiteral("tshark"), {QStringLiteral("-G"), QStringLiteral("folders")});
    QCOMPARE(folders.code, 0);
    // The report has one line per folder, and the multiline option lets ^ and $ match at each of
    // them. The captured part is the path alone.
    const QRegularExpressionMatch global =
        QRegularExpression(QStringLiteral("^Global Lua Plugins:\\s*(\\S+)\\s*$"), QRegularExpression::MultilineOption).match(folders.out);
    QVERIFY2(global.hasMatch(), qPrintable(folders.out));
    // Paths from contents() have no leading slash, so one is added before the plugin's folder is
    // compared with the one the installed tshark reports.
    QCOMPARE(QLatin1Char('/') + QFileInfo(lua.first()).path(), global.captured(1));
    // the same file as the one the dissector suite checks
    QFile packaged(QDir(root(QStringLiteral("zoq-hub-dissector"))).filePath(lua.first()));
    // Compared byte for byte with the script in the source tree, so packaging must not alter it.
    QFile source(QStringLiteral(ZOQ_SOURCE_DIR "/tools/wireshark/zoq.lua"));
    QVERIFY(packaged.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    QVERIFY(packaged.readAll() == source.readAll());
}

void TestPackage::exporterServiceIsHardened()
{
    const QString unit = QDir(root(QStringLiteral("zoq-hub-exporter"))).filePath(QStringLiteral("usr/lib/systemd/system/zoq-hub-exporter.service"));
    QFile f(unit);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // not enabled by the package: an [Install] section for the administrator, no maintainer script
    QVERIFY(text.contains("\n[Install]\nWantedBy=multi-user.target\n"));
    // Each setting has to begin a line, hence the newline put in front; a commented-out setting
    // does not count. The end is left open, so ExecStart may go on with further arguments.
    for (const char *line : {"DynamicUser=yes", "ProtectClock=yes", "ProtectKernelLogs=yes", "RestrictNamespaces=yes",
                             "SystemCallFilter=@system-service", "SystemCallFilter=~@privileged @resources",
                             "ExecStart=/usr/bin/zoq-hub exporter --listen 127.0.0.1:9877 ",
                             // shares the hub link with operators of the group
                             "SupplementaryGroups=zoq-hub", "RestrictAddressFamilies=AF_INET AF_INET6 AF_NETLINK AF_UNIX"})
        QVERIFY2(text.contains(QByteArray("\n") + line), line);
    // -I lists the package's control files along with its fields, so a postinst script would show
    // up in this text.
    const Result scripts = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), debs.value(QStringLiteral("zoq-hub-exporter"))});
    QVERIFY2(!scripts.out.contains(QLatin1String("postinst")), qPrintable(scripts.out));

    // systemd's own judgement, where systemd is installed (a container may have none)
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is not installed: the unit's settings were checked by name only");
    // --offline=true makes systemd-analyze judge the unit file itself, without the service being
    // installed or a service manager being asked.
    const Result security = run(QStringLiteral("systemd-analyze"), {QStringLiteral("security"), QStringLiteral("--offline=true"), unit});
    QVERIFY2(security.code == 0, qPrintable(security.out));
    for (const char *setting : {"ProtectClock=", "ProtectKernelLogs=", "RestrictNamespaces=~user", "SystemCallFilter=~@privileged",
                                "SystemCallFilter=~@resources", "SystemCallArchitectures="}) {
        // The report puts a check mark before each restriction that is in force. The setting is
        // escaped because it is looked up literally inside a regular expression.
        const QRegularExpression granted(QStringLiteral("✓ %1").arg(QRegularExpression::escape(QLatin1String(setting))));
        QVERIFY2(granted.match(security.out).hasMatch(), qPrintable(QLatin1String(setting) + QStringLiteral("\n") + security.out));
    }
    // systemd's score runs from 0 to 10 and lower means more confined. Above 2.0 the test fails,
    // even if every setting named above is present.
    const QRegularExpressionMatch level = QRegularExpression(QStringLiteral("Overall exposure level for \\S+: ([0-9.]+)")).match(security.out);
    QVERIFY2(level.hasMatch() && level.captured(1).toDouble() <= 2.0, qPrintable(security.out));
}

// The group whose members share the hub link with the exporter's service is made when the
// operator's package is configured, and only then.
void TestPackage::operatorPackageMakesTheSharingGroup()
{
    const QString control = scratch.filePath(QStringLiteral("control-operator"));
    // -e unpacks the control files, the maintainer scripts among them, which -x leaves out.
    const Result extracted = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), debs.value(QStringLiteral("zoq-hub-control")), control});
    QVERIFY2(extracted.code == 0, qPrintable(extracted.out));
    QFile script(QDir(control).filePath(QStringLiteral("postinst")));
    QVERIFY(script.open(QIODevice::ReadOnly));
    // dpkg runs the script as a program, so it needs the executable bit as well as the #! line.
    QVERIFY(script.permissions() & QFileDevice::ExeOwner);
    const QByteArray text = script.readAll();
    QVERIFY2(text.startsWith("#!/bin/sh\n"), text.constData());
    // The three pieces belong together: act only on "configure", look whether the group exists,
    // and create it. The test looks for the words alone and does not run the script.
    QVERIFY2(text.contains("[ \"$1\" = \"configure\" ]") && text.contains("getent group zoq-hub") &&
                 text.contains("groupadd --system zoq-hub"),
             text.constData());
    // -n lets the shell read the script without running it, so syntax errors are found and no
    // group is made on the test machine.
    const Result syntax = run(QStringLiteral("sh"), {QStringLiteral("-n"), script.fileName()});
    QVERIFY2(syntax.code == 0, qPrintable(syntax.out));
}

// Runs lintian once over all packages and keeps its report for hardenedAsDebianBuildsIt(). A
// display limit of 0 means no limit, so repeated tags are not cut from the report.
void TestPackage::lintianFindsNothing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed (tools/deps.sh installs it): the packages were not checked against Debian's policy");
    // -I shows the informational tags too, among them those the packages once had: lintian
    // counts a missing bindnow or _FORTIFY_SOURCE as information only
    QStringList args{QStringLiteral("--fail-on"), QStringLiteral("error,warning"), QStringLiteral("-I"),
                     QStringLiteral("--tag-display-limit"), QStringLiteral("0")};
#if !ZOQ_HARDENED
    // built without the hardening flags, which hardenedAsDebianBuildsIt says
    args << QStringLiteral("--suppress-tags")
         << QStringLiteral("hardening-no-relro,hardening-no-bindnow,hardening-no-fortify-functions");
#endif
    args << debs.values();
    const Result checked = run(QStringLiteral("lintian"), args, QString(), 600000);
    // Only errors and warnings make lintian return a failure. Informational tags leave the code at
    // 0, which is why the loop below searches the text for them.
    QVERIFY2(checked.code == 0, qPrintable(checked.out));
    for (const char *tag : {"binary-has-unneeded-section", "desktop-entry-lacks-keywords-entry"})
        QVERIFY2(!checked.out.contains(QLatin1String(tag)), qPrintable(checked.out));
    // Stored only after every check above has passed. If one fails, lintianRan stays false and the
    // hardening test fails with a pointer to this one.
    lintianSaid = checked.out;
    lintianRan = true;
}

// The programs carry Debian's hardening: relro, bindnow and the fortified C library calls.
void TestPackage::hardenedAsDebianBuildsIt()
{
#if !ZOQ_HARDENED
    QSKIP("this build does without Debian's hardening flags: a sanitizer build (ZOQ_ASAN, ZOQ_TSAN) replaces them "
          "with its own instrumentation, as fuzzing and Debug builds and -DZOQ_DEB_BUILDFLAGS=OFF leave them out");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed (tools/deps.sh installs it): the hardening was not checked");
    // Without this the loop below would search an empty string and find no tag in it, which proves
    // nothing.
    QVERIFY2(lintianRan, "lintian's report is missing: see lintianFindsNothing");
    for (const char *tag : {"hardening-no-relro", "hardening-no-bindnow", "hardening-no-fortify-functions"})
        QVERIFY2(!lintianSaid.contains(QLatin1String(tag)), qPrintable(lintianSaid));
}

// Collects the run that initTestCase() left going and compares each package with the first run's
// file of the same name. A name unknown to the first run gives an empty path, which cannot be
// opened, so that fails too.
void TestPackage::sameBuildGivesTheSamePackages()
{
    const QStringList again = finishPackages(second, scratch.filePath(QStringLiteral("again")));
    QCOMPARE(again.size(), debs.size());
    for (const QString &deb : again) {
        const QString first = debs.value(QFileInfo(deb).fileName().section(QLatin1Char('_'), 0, 0));
        QFile a(first), b(deb);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The whole files are compared, so a difference in a control file, an archive time or the
        // order of entries counts as much as one in a program.
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(first + QStringLiteral(" differs from ") + deb));
    }
}

// The pictures are drawn anew by every build: a file time in the compiled resources would make
// the program differ between two checkouts of the same sources.
void TestPackage::resourcesCarryNoFileTimes()
{
    // Registers the compiled resources by name. When resources are linked in from a static
    // library, the linker may otherwise drop them and :/res would be empty.
    Q_INIT_RESOURCE(zoq);
    int seen = 0;
    QDirIterator it(QStringLiteral(":/res"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++seen;
        // No time at all and a time of 0 are both accepted, since neither changes from one build
        // to the next.
        QVERIFY2(!QFileInfo(path).lastModified().isValid() || QFileInfo(path).lastModified().toMSecsSinceEpoch() == 0, qPrintable(path));
    }
    // Makes sure the loop really saw the pictures: an empty resource tree would pass it without a
    // single check.
    QVERIFY(seen > 10);
}

void TestPackage::programsAnswerWithoutDisplay_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    // The end of the expected text decides how it is compared: with a final newline it must be the
    // program's whole output, as for --version; without one it only has to occur in it, as for
    // --help.
    const auto row = [](const char *name, const char *package, const char *program, const char *option, const QString &expected) {
        QTest::newRow(name) << QString::fromLatin1(package) << QString::fromLatin1(program) << QString::fromLatin1(option) << expected;
    };
    // all three print the one version, as the program's identity gives it
    const QString version = QStringLiteral(" 1.00.06\n");
    const QString production = QStringLiteral("Enable production mode.");
    row("program --help", "zoq-hub-control", "zoq-hub-control", "--help", production);
    row("program -h", "zoq-hub-control", "zoq-hub-control", "-h", production);
    // The blank separates two arguments, as the test splits the option text there.
    row("program -p --help", "zoq-hub-control", "zoq-hub-control", "-p --help", production);
    row("program --version", "zoq-hub-control", "zoq-hub-control", "--version", QStringLiteral("ZOQ Hub Control") + version);
    row("program -v", "zoq-hub-control", "zoq-hub-control", "-v", QStringLiteral("ZOQ Hub Control") + version);
    row("tool --help", "zoq-hub-control", "zoq-hub", "--help", QStringLiteral("set-timing HUB INDEX"));
    row("tool --version", "zoq-hub-control", "zoq-hub", "--version", QStringLiteral("zoq-hub") + version);
    row("emulator --help", "zoq-hub-sim", "zoq-hub-sim", "--help", QStringLiteral("--print-default"));
    row("emulator --version", "zoq-hub-sim", "zoq-hub-sim", "--version", QStringLiteral("zoq-hub-sim") + version);
}

void TestPackage::programsAnswerWithoutDisplay()
{
    QFETCH(QString, package);
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    const QString path = QDir(root(package)).filePath(QStringLiteral("usr/bin/") + program);
    // Checks that the execute permission survived packaging, before a failed start could hide the
    // cause.
    QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
    // Without these variables no screen can be found. QT_QPA_PLATFORM has to go too, because a
    // value such as offscreen would let a program open its window and hide that it wanted one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // A program that waits instead of answering is killed after 30 seconds and gives -1. Standard
    // error is part of the output, so a stray warning breaks the exact comparison of the --version
    // rows.
    const Result answer = run(path, option.split(QLatin1Char(' ')), QString(), 30000, env);
    QVERIFY2(answer.code == 0, qPrintable(answer.out));
    if (expected.endsWith(QLatin1Char('\n')))
        QCOMPARE(answer.out, expected);
    else
        QVERIFY2(answer.out.contains(expected), qPrintable(answer.out));
}

// The suite itself runs without a GUI application and only starts the packaged programs as
// separate processes.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
