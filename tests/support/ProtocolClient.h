#pragma once

// A program of the project driven over pipes as its peer drives it (an
// editor, an assistant): it runs with a home of the test's own, every message
// it writes back is kept in order, and the test takes them one by one. The
// protocol's framing is the subclass's (Read).

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class TProtocolClient
{
public:
    // Runs program with HOME and XDG_DATA_HOME in home, no TAMRIN_USER, and
    // TAMRIN_PASSWORD only when password is given.
    TProtocolClient(const QString& program, const QString& home,
                    const QString& password = QString(), bool forwardErrors = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.remove(QStringLiteral("TAMRIN_USER"));
        environment.remove(QStringLiteral("TAMRIN_PASSWORD"));
        if (!password.isEmpty())
            environment.insert(QStringLiteral("TAMRIN_PASSWORD"), password);
        FProcess.setProcessEnvironment(environment);
        FProcess.setProgram(program);
        // What the program logs shows with a failure.
        if (forwardErrors)
            FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start();
        EXPECT_TRUE(FProcess.waitForStarted());
    }
    virtual ~TProtocolClient()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    TProtocolClient(const TProtocolClient&) = delete;
    TProtocolClient& operator=(const TProtocolClient&) = delete;

    // Asks the program to end as its peer stopping it does (SIGTERM).
    void Terminate() { FProcess.terminate(); }

    // Waits until the program ends after its input ends: its exit code, -1
    // when it does not end, -2 when it crashed.
    int Finish()
    {
        FProcess.closeWriteChannel();
        return WaitForEnd(60000);
    }
    // The same for a program that ends by itself (asked to, or as it goes).
    int WaitForEnd(int ms)
    {
        if (!FProcess.waitForFinished(ms))
            return -1;
        Read();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -2;
    }

    // Every message so far, a line each.
    virtual std::string Transcript() const = 0;

protected:
    // Reads what the program wrote and keeps the messages it holds.
    virtual void Read() = 0;
    void Keep(const QJsonObject& message)
    {
        FMessages.push_back(message);
        FTaken.push_back(false);
    }

    // The next message that wanted takes and no earlier call took; a
    // failure of the test when none comes within a minute.
    QJsonObject Take(const std::function<bool(const QJsonObject&)>& wanted)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (std::size_t i = 0; i < FMessages.size(); ++i)
                if (!FTaken[i] && wanted(FMessages[i])) {
                    FTaken[i] = true;
                    return FMessages[i];
                }
            if (timer.elapsed() > 60000 || FProcess.state() == QProcess::NotRunning) {
                Read();
                for (std::size_t i = 0; i < FMessages.size(); ++i)
                    if (!FTaken[i] && wanted(FMessages[i])) {
                        FTaken[i] = true;
                        return FMessages[i];
                    }
                ADD_FAILURE() << "no such message came; so far:\n" << Transcript();
                return {};
            }
            FProcess.waitForReadyRead(100);
            Read();
        }
    }

    QProcess FProcess;
    std::vector<QJsonObject> FMessages;

private:
    std::vector<bool> FTaken;
};
