/*
 * Tests how TFbClientLibrary::Load shares loaded client libraries: the default, an empty name and
 * a missing file all give one instance, while an explicit path gives its own, reused on the next
 * load. Bad files are refused with messages naming the file or the missing entry point, and an
 * attachment can be told which library to use.
 */
#include "FbTestSupport.h"

#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"

#include <QFile>

#include <dlfcn.h>

using namespace FbTest;

namespace {

// The file the default client library was loaded from.
QString DefaultLibraryPath()
{
    auto library = TFbClientLibrary::Load();
    Dl_info info{};
    // dladdr maps the address of a resolved entry point back to the shared object it came from;
    // the path is canonicalised so it names the real file.
    if (dladdr(reinterpret_cast<void*>(library->isc_attach_database), &info) == 0)
        throw std::runtime_error("dladdr found no file for isc_attach_database");
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

// Returns the load error's message, or an empty string when the load succeeds.
QString ErrorOf(const QString& path)
{
    try {
        TFbClientLibrary::Load(path);
    } catch (const EFbError& error) {
        return error.Message();
    }
    return QString();
}

TEST(FbClientLibrary, EachLibraryIsLoadedOnce)
{
    auto first = TFbClientLibrary::Load();
    EXPECT_EQ(first->FileName(), QString::fromLatin1(TFbClientLibrary::DefaultFileName));
    EXPECT_EQ(TFbClientLibrary::Load(QString()).get(), first.get());
    // A file that does not exist falls back to the default library.
    EXPECT_EQ(TFbClientLibrary::Load(QStringLiteral("/nonexistent/libfbclient.so")).get(),
              first.get());

    const QString path = DefaultLibraryPath();
    auto byPath = TFbClientLibrary::Load(path);
    EXPECT_EQ(byPath->FileName(), path);
    // The same file loaded by path is a separate instance from the default, so instances are
    // shared per requested name, not per file.
    EXPECT_NE(byPath.get(), first.get());
    EXPECT_EQ(TFbClientLibrary::Load(path).get(), byPath.get());
    EXPECT_NE(byPath->isc_dsql_prepare, nullptr);
}

TEST(FbClientLibrary, MissingEntryPointIsNamed)
{
    const QString stub = QStringLiteral(TAMRIN_FB_CLIENT_STUB);
    ASSERT_TRUE(QFile::exists(stub));
    EXPECT_EQ(ErrorOf(stub),
              QStringLiteral("The client library \"%1\" has no entry point \"isc_create_database\"")
                  .arg(QFileInfo(stub).absoluteFilePath()));
    // A failed library is not remembered as loaded.
    EXPECT_FALSE(ErrorOf(stub).isEmpty());
}

TEST(FbClientLibrary, FileThatIsNoLibraryIsRefused)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("libfake.so"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared object");
    file.close();
    // The file exists but holds only text, so the loader refuses it and the message starts with
    // the file's path and a colon.
    const QString message = ErrorOf(path);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Cannot load the client library \"%1\": ").arg(path)))
        << message.toStdString();
}

TEST(FbClientLibrary, ConnectionUsesTheNamedLibrary)
{
    TScratchDatabase database(TAccess::Embedded);
    TFbConnectParams params = database.ConnectParams();
    params.ClientLibrary = DefaultLibraryPath();
    TFbAttachment attachment;
    attachment.Attach(params);
    // The attachment's state must hold the library loaded from the given path, and a query through
    // it must still work.
    EXPECT_EQ(attachment.State()->Library->FileName(), params.ClientLibrary);
    EXPECT_EQ(QueryValue(attachment, QStringLiteral("select 6 * 7 from rdb$database")),
              Variant(42));
}

} // namespace
