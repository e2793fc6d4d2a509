/*
 * Turns a failed ISC status vector into an EIBCError that carries the interpreted message, the SQL
 * code, every error code and any user exception number. TFbStatus::Check is the usual entry point:
 * it calls FromStatus only when the vector reports a failure.
 */
#include "db/firebird/FbError.h"

#include "db/firebird/FbCharsets.h"
#include "db/firebird/FbClientLibrary.h"

#include <QStringList>

#include <algorithm>

// TFbStatus::Vector is passed straight to the ISC calls, so it must match the library's status
// array in both size and element type.
static_assert(sizeof(TFbStatus::Vector) == sizeof(ISC_STATUS_ARRAY));
static_assert(std::is_same_v<ISC_STATUS, intptr_t>);

EIBCError::EIBCError(QString message, int sqlCode, std::vector<std::int64_t> statusCodes,
                     std::optional<int> exceptionNumber)
    : Exception(std::move(message)), FSqlCode(sqlCode), FStatusCodes(std::move(statusCodes)),
      FExceptionNumber(exceptionNumber)
{}

bool EIBCError::HasStatusCode(std::int64_t code) const
{
    return std::find(FStatusCodes.begin(), FStatusCodes.end(), code) != FStatusCodes.end();
}

EIBCError EIBCError::FromStatus(const TFbClientLibrary& library, const intptr_t* status,
                                int connectionCharsetId)
{
    std::vector<std::int64_t> codes;
    std::optional<int> exceptionNumber;
    // Arguments come in (kind, value) pairs; a counted string takes two
    // values. Warnings, when present, follow the errors and are left out.
    for (const ISC_STATUS* p = status; *p != isc_arg_end && *p != isc_arg_warning;) {
        const ISC_STATUS kind = p[0];
        if (kind == isc_arg_gds) {
            codes.push_back(p[1]);
            // Example: isc_arg_gds, isc_except, isc_arg_number, 5 gives ExceptionNumber 5.
            if (p[1] == isc_except && p[2] == isc_arg_number)
                exceptionNumber = static_cast<int>(p[3]);
        }
        // A counted string takes three slots (kind, length and pointer); every other kind takes
        // two.
        p += kind == isc_arg_cstring ? 3 : 2;
    }

    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    // fb_interpret writes one message line per call and advances cursor. Each text is read as NONE
    // in the connection character set.
    while (library.fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << FbDecodeText(FbCharsets::None, QByteArray(buffer), connectionCharsetId);
    const int sqlCode = static_cast<int>(library.isc_sqlcode(status));
    if (lines.isEmpty())
        lines << QStringLiteral("Unknown error %1").arg(codes.empty() ? 0 : codes.front());
    return EIBCError(lines.join(u'\n'), sqlCode, std::move(codes), exceptionNumber);
}

void TFbStatus::Check(const TFbClientLibrary& library, int connectionCharsetId) const
{
    if (Failed())
        throw EIBCError::FromStatus(library, Vector, connectionCharsetId);
}
