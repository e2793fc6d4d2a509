#pragma once

// Errors of the native layer. EIBCError is what the server (or the client
// library on its behalf) reported through a status vector; EFbError is a
// mistake caught before any call was made: a library that cannot be loaded,
// a value that does not fit a parameter, an unsupported data type.

#include "support/Exceptions.h"

#include <cstdint>
#include <optional>
#include <vector>

class TFbClientLibrary;

class EFbError : public Exception
{
public:
    using Exception::Exception;
};

class EIBCError : public Exception
{
public:
    EIBCError(QString message, int sqlCode, std::vector<std::int64_t> statusCodes,
              std::optional<int> exceptionNumber = std::nullopt);

    // The status vector's message lines as the client library words them,
    // joined with "\n".
    int SqlCode() const { return FSqlCode; }
    // The first status code, 0 when the vector held none.
    std::int64_t GdsCode() const { return FStatusCodes.empty() ? 0 : FStatusCodes.front(); }
    // Every error code of the vector, in order; warnings are not included.
    const std::vector<std::int64_t>& StatusCodes() const { return FStatusCodes; }
    bool HasStatusCode(std::int64_t code) const;
    // The number of the user exception a PSQL EXCEPTION statement raised
    // (the argument of isc_except), when there is one.
    std::optional<int> ExceptionNumber() const { return FExceptionNumber; }

    // Reads a failed call's status vector. Texts the server put into it
    // (a user exception's message, a name) are in the connection's
    // character set.
    static EIBCError FromStatus(const TFbClientLibrary& library, const intptr_t* status,
                                int connectionCharsetId);

private:
    int FSqlCode;
    std::vector<std::int64_t> FStatusCodes;
    std::optional<int> FExceptionNumber;
};

// A status vector for one call.
struct TFbStatus
{
    intptr_t Vector[20] = {};

    intptr_t* Get() { return Vector; }
    bool Failed() const { return Vector[0] == 1 && Vector[1] != 0; }
    std::int64_t Code() const { return Failed() ? Vector[1] : 0; }
    // Raises EIBCError when the call failed.
    void Check(const TFbClientLibrary& library, int connectionCharsetId) const;
};
