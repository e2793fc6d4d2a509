/*
 * Supplies command lines from a file descriptor or a terminal prompt, and routes Ctrl+C to a debug
 * session. TDescriptorReader buffers raw reads and splits them at line feeds; TPromptReader either
 * wraps the line editor with a history file or prints a prompt before a descriptor read. ForFile
 * and ForStandardInput choose the reader. OnInterrupt reads the shared atomics: TPauseOnInterrupt
 * names the session to pause, and TInterruptHandler installs the handler and puts the previous
 * action back when destroyed.
 */
#include "cli/LineReader.h"

#include "session/DebugSession.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#ifdef TAMRIN_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace {

// The debugger a Ctrl+C pauses; null while none runs.
std::atomic<TDebugSession*> PauseTarget{nullptr};
// Set by the handler only when no session is there to pause; the prompt clears it before each
// line.
std::atomic<bool> Interrupted{false};

// The handler loads this pointer, so a load must never need a lock the interrupted thread might
// hold.
static_assert(std::atomic<TDebugSession*>::is_always_lock_free);

extern "C" void OnInterrupt(int)
{
    // Pause only stores into a lock-free atomic flag, which a signal
    // handler may do.
    if (TDebugSession* session = PauseTarget.load())
        session->Pause();
    else
        Interrupted.store(true);
}

// Lines of a file descriptor, read in blocks; a read cut short by Ctrl+C is
// taken up again.
class TDescriptorReader : public TLineReader
{
public:
    // ownsDescriptor decides whether the destructor closes the descriptor; the standard input
    // reader keeps the default false, so stdin stays open.
    explicit TDescriptorReader(int descriptor, bool ownsDescriptor = false)
        : FDescriptor(descriptor), FOwns(ownsDescriptor)
    {}
    ~TDescriptorReader() override
    {
        if (FOwns)
            ::close(FDescriptor);
    }

    // A complete line is served from the buffer first; only otherwise is another block read.
    // Example: given "a\r\nb" and then end of input, the first call yields "a", the second "b"
    // without a line end, and the third returns false.
    bool ReadLine(QString& line) override
    {
        for (;;) {
            const qsizetype end = FBuffer.indexOf('\n');
            if (end >= 0) {
                line = Decode(FBuffer.left(end));
                FBuffer.remove(0, end + 1);
                return true;
            }
            if (FAtEnd) {
                if (FBuffer.isEmpty())
                    return false;
                line = Decode(FBuffer);
                FBuffer.clear();
                return true;
            }
            char block[4096];
            const ssize_t count = ::read(FDescriptor, block, sizeof block);
            if (count < 0 && errno == EINTR)
                continue;
            // A read of zero bytes is the end of input; any other read error also ends the input
            // instead of being reported.
            if (count <= 0)
                FAtEnd = true;
            else
                FBuffer.append(block, count);
        }
    }

private:
    // One trailing carriage return is dropped, so CRLF lines read the same as LF lines.
    static QString Decode(QByteArray bytes)
    {
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        return QString::fromUtf8(bytes);
    }

    int FDescriptor;
    bool FOwns;
    bool FAtEnd = false;
    QByteArray FBuffer;
};

#ifdef TAMRIN_HAVE_LIBEDIT
class TPromptReader : public TLineReader
{
public:
    explicit TPromptReader(QString historyFile) : FHistoryFile(std::move(historyFile))
    {
        // The program's own Ctrl+C handler stays in charge at the prompt.
        rl_catch_signals = 0;
        using_history();
        if (!FHistoryFile.isEmpty())
            read_history(FHistoryFile.toLocal8Bit().constData());
    }
    ~TPromptReader() override
    {
        if (!FHistoryFile.isEmpty()) {
            // The saved file keeps at most the last 1000 entries.
            stifle_history(1000);
            write_history(FHistoryFile.toLocal8Bit().constData());
        }
    }

    bool ReadLine(QString& line) override
    {
        Interrupted.store(false);
        char* text = readline("(tamrin) ");
        if (!text)
            return false;
        line = QString::fromUtf8(text);
        // Blank lines and a repeat of the previous line are kept out, so typing "next" three times
        // leaves one entry.
        if (!line.trimmed().isEmpty() && line != FLast) {
            add_history(text);
            FLast = line;
        }
        std::free(text);
        return true;
    }
    bool IsPrompting() const override { return true; }

private:
    QString FHistoryFile;
    QString FLast;
};
#else
// Without a line editor: a plain prompt, the history only within the
// session (the "history" command lists it).
class TPromptReader : public TDescriptorReader
{
public:
    explicit TPromptReader(const QString&) : TDescriptorReader(STDIN_FILENO) {}
    bool ReadLine(QString& line) override
    {
        std::fputs("(tamrin) ", stdout);
        // The prompt has no line end, so without the flush it could sit in the buffer while the
        // read waits.
        std::fflush(stdout);
        return TDescriptorReader::ReadLine(line);
    }
    bool IsPrompting() const override { return true; }
};
#endif

struct sigaction PreviousAction;

} // namespace

std::unique_ptr<TLineReader> TLineReader::ForFile(const QString& fileName)
{
    // O_CLOEXEC keeps the script's descriptor from being inherited by programs started later; null
    // tells the caller the file could not be opened.
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    return std::make_unique<TDescriptorReader>(descriptor, true);
}

std::unique_ptr<TLineReader> TLineReader::ForStandardInput(bool json, const QString& historyFile)
{
    // A prompt only when both ends are terminals and JSON is off, so piped input or machine-read
    // output never gets prompt text mixed in.
    if (!json && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))
        return std::make_unique<TPromptReader>(historyFile);
    return std::make_unique<TDescriptorReader>(STDIN_FILENO);
}

TInterruptHandler::TInterruptHandler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Interrupted calls start again: the line editor's reads and the
    // client library's network reads must not fail with EINTR.
    action.sa_flags = SA_RESTART;
    // The previous action is saved so the destructor can restore it.
    sigaction(SIGINT, &action, &PreviousAction);
}

TInterruptHandler::~TInterruptHandler()
{
    sigaction(SIGINT, &PreviousAction, nullptr);
}

TPauseOnInterrupt::TPauseOnInterrupt(TDebugSession& session)
{
    // The session must outlive this object; the destructor clears the pointer so the handler
    // cannot reach a destroyed session.
    PauseTarget.store(&session);
}

TPauseOnInterrupt::~TPauseOnInterrupt()
{
    PauseTarget.store(nullptr);
}
