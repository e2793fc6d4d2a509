#pragma once

// Caps the size of files this process writes while the object lives, so that
// a test can make a save fail half-way (root included, which folder
// permissions do not stop). Writing past the cap fails with EFBIG instead of
// raising SIGXFSZ.

#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t size)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = size;
        Active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    bool Active = false;

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};
