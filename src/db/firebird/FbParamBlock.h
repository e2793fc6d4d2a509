#pragma once

// A parameter buffer in the clumplet format of the ISC API (database
// parameter blocks): a version byte, then items of a tag, a one-byte length
// and the data.

#include <QByteArray>
#include <QString>

#include <cstdint>

class TFbParamBlock
{
public:
    explicit TFbParamBlock(char version);

    // Text items are UTF-8; empty texts are left out. Raises EFbError for a
    // text longer than an item can hold.
    void AddString(char tag, const QString& value);
    void AddInteger(char tag, std::int32_t value);
    void AddFlag(char tag);

    const char* Data() const { return FBuffer.constData(); }
    short Size() const { return static_cast<short>(FBuffer.size()); }

private:
    QByteArray FBuffer;
};
