// Any bytes must either load or raise the project's own exception; nothing
// else may escape, crash or hang. Whatever loads must survive being written
// and read again unchanged: the writer and the reader disagreeing is a bug,
// not damaged input.

#include "support/XMLFile.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "fuzz_xml: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

void CheckRoundTrip(TpvXMLFile& document)
{
    const QStringList lines = document.GetLines();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    document.SaveToStream(&buffer);

    TpvXMLFile reread;
    try {
        reread.LoadFromStream(buffer.data(), TpvXMLFileFormat::Undetermined);
    } catch (const Exception& e) {
        Fail("the written file does not read back:", e.Message());
    }
    if (reread.FileFormat() != TpvXMLFileFormat::XML10)
        Fail("the written file is not taken for XML 1.0");
    const QStringList relines = reread.GetLines();
    if (relines != lines) {
        for (qsizetype i = 0; i < std::min(lines.size(), relines.size()); ++i) {
            if (lines[i] != relines[i])
                Fail("the tree changed on the way through the file at line:",
                     lines[i] + QLatin1String(" | ") + relines[i]);
        }
        Fail("the tree changed on the way through the file: line count differs");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (TpvXMLFileFormat format :
         {TpvXMLFileFormat::Undetermined, TpvXMLFileFormat::Plain, TpvXMLFileFormat::XML10}) {
        TpvXMLFile document;
        try {
            document.LoadFromStream(bytes, format);
        } catch (const Exception&) {
            continue;
        }
        CheckRoundTrip(document);
    }
    return 0;
}
