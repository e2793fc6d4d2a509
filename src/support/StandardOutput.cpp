/*
 * Writes a whole buffer to standard output, looping because one write may take only part of it;
 * EINTR retries, and any other error returns false.
 */
#include "support/StandardOutput.h"

#include <cerrno>
#include <unistd.h>

bool WriteToStandardOutput(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
