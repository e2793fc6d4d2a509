#pragma once

// Exit codes of tamrin-cli; scripts rely on them.
enum : int {
    ExitSuccess = 0,
    ExitUsage = 2,
    ExitFileError = 3,
};
