#pragma once

// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) into
// a Qt signal on the owner's thread, where the window can close properly:
// the debugging rolled back, the database released, the layout saved. A
// signal handler may do almost nothing itself, so it only writes a byte to
// a socket pair that the event loop watches.

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject
{
    Q_OBJECT

public:
    // One at a time: the handlers write to the last one made.
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;
    // Takes the signals back where another handler took them (the
    // Firebird client library takes SIGINT and SIGTERM at its first
    // attachment, shutting its connections down first and calling the
    // handler it found only after that); nothing when none is watched.
    static void Reclaim();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

signals:
    // The program was asked to end; a second request while the first is
    // served comes again.
    void terminationRequested(int signalNumber);

private:
    void Read();

    int FSockets[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
};
