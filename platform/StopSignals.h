#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

// SIGTERM and SIGINT as a Qt signal on the event loop, so that a program
// ends through its normal shutdown whatever asked it to. The handler only
// writes a byte to a socket pair, the one thing a signal handler may safely
// do; the event loop reads it and emits stopAsked. One watcher at a time:
// the handlers are the process's.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    // The handlers stay: a signal that comes once the watcher is gone (while
    // a program shuts down after its event loop) is swallowed, so that a
    // second SIGTERM never cuts a shutdown short.
    ~StopSignals() override;

    // Installs the handlers; false when the socket pair cannot be made, and
    // the signals then keep their default action. Signals swallowed before
    // are not reported.
    bool watch();

signals:
    void stopAsked();

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
