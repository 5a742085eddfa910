// A deliberate data race for ThreadSanitizer builds only: one thread keeps writing a status
// block of ours while another copies it into the argument of a queued signal. The copy is made
// inside Qt's library, so the suppressions for Qt must leave it visible; tst_threads runs this
// program with tests/tsan.supp and expects the race to be reported.
#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {
unsigned char statusBlock[136];  // written without a lock on purpose
std::atomic<bool> stop{false};

void writeStatusBlock()
{
    for (unsigned n = 0; !stop.load(std::memory_order_relaxed); ++n)
        for (unsigned char &b : statusBlock)
            b = static_cast<unsigned char>(n);
}
}  // namespace

class RaceProbeEmitter : public QObject
{
    Q_OBJECT
signals:
    void statusRead(const QByteArray &block);
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RaceProbeEmitter emitter;
    int delivered = 0;
    QObject::connect(&emitter, &RaceProbeEmitter::statusRead, &app,
                     [&delivered](const QByteArray &) { ++delivered; }, Qt::QueuedConnection);
    std::thread writer(writeStatusBlock);
    std::thread reader([&emitter] {
        for (int i = 0; i < 200; ++i) {
            emit emitter.statusRead(QByteArray(reinterpret_cast<const char *>(statusBlock), int(sizeof statusBlock)));
            QThread::usleep(200);
        }
    });
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    app.exec();
    reader.join();
    stop = true;
    writer.join();
    return delivered > 0 ? 0 : 1;
}

#include "RaceProbe.moc"
