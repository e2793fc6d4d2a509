#pragma once

// The descriptor areas (XSQLDA) through which parameters go to the server and
// result columns come back, with the buffers their variables point at, and
// the conversion of one variable's value to and from Variant.

#include "support/Variant.h"

#include <ibase.h>

#include <QString>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// What the server says about a parameter or a result column.
struct TFbFieldInfo
{
    QString Name;     // the column (or, for an expression, the server's name for it)
    QString Alias;    // the name the statement gave it
    QString Relation; // the table or view it comes from
    QString Owner;
    int SqlType = 0;   // SQL_TEXT, SQL_LONG, ... without the null flag
    int SubType = 0;   // as described: the blob sub type, NUMERIC (1) / DECIMAL (2), or for
                       // text the character set and collation
    int Scale = 0;     // negative: digits after the point
    int Length = 0;    // bytes in the buffer (for text: characters times bytes per character)
    int CharsetId = 0; // text and text blobs; 0 otherwise
    bool Nullable = false;

    // The type's keyword: "SMALLINT", "VARCHAR", "BLOB", ...
    QString TypeName() const;
    bool IsBlob() const { return SqlType == SQL_BLOB; }
    bool IsText() const { return SqlType == SQL_TEXT || SqlType == SQL_VARYING; }

    static TFbFieldInfo FromVar(const XSQLVAR& var);
};

// How values are read and written: in which set NONE text is, and whether
// trailing blanks of CHAR values are removed when read.
struct TFbValueRules
{
    int ConnectionCharsetId = 0;
    bool TrimChar = false;
};

class TFbSqlda
{
public:
    TFbSqlda();
    TFbSqlda(const TFbSqlda&) = delete;
    TFbSqlda& operator=(const TFbSqlda&) = delete;

    // Room for capacity variables; the count the server fills in comes back
    // in Count.
    void Resize(int capacity);
    XSQLDA* Get() { return FArea.get(); }
    int Capacity() const { return FArea->sqln; }
    int Count() const { return FArea->sqld; }
    bool Fits() const { return FArea->sqld <= FArea->sqln; }
    XSQLVAR& Var(int index) { return FArea->sqlvar[index]; }
    const XSQLVAR& Var(int index) const { return FArea->sqlvar[index]; }

    // Points every variable at a buffer of the size its type needs. Input
    // variables are all made nullable, and start as NULL, so that NULL can
    // be sent for any of them.
    void Bind(bool input);

private:
    struct TFree
    {
        void operator()(XSQLDA* area) const { std::free(area); }
    };
    std::unique_ptr<XSQLDA, TFree> FArea;
    std::vector<std::int64_t> FData; // 8-byte aligned storage for every variable
    std::vector<short> FNulls;
};

// Reads a variable of a result row. readBlob reads the contents of a blob.
using TFbBlobReader = std::function<QByteArray(const ISC_QUAD&)>;
Variant FbReadValue(const XSQLVAR& var, const TFbValueRules& rules, const TFbBlobReader& readBlob,
                    const QString& label);

bool FbIsNull(const XSQLVAR& var);

// Writes value into an input variable. label names the parameter in error
// messages (raised as EFbError: the value does not fit, is no number, has
// characters the variable's set lacks). A blob variable is not written
// here: its contents come from FbBlobContents and are stored by the caller.
void FbWriteValue(XSQLVAR& var, const Variant& value, const TFbValueRules& rules,
                  const QString& label);

// The bytes a blob parameter is to hold: text is encoded in the blob's
// character set.
QByteArray FbBlobContents(const XSQLVAR& var, const Variant& value, const TFbValueRules& rules,
                          const QString& label);

void FbSetNull(XSQLVAR& var, bool isNull);
void FbSetBlobId(XSQLVAR& var, const ISC_QUAD& id);
