/*
 * Reads a routine source file, decodes it by its byte-order mark (UTF-8 when it has none), runs
 * the SQL tokenizer over the whole text with white space tokens left out, and writes one row per
 * token: kind, line:column and escaped text. A file that cannot be opened is reported on err with
 * the file-error exit code; otherwise the output is flushed and success returned.
 */
#include "cli/TokensCommand.h"

#include "tokenizer/IBTokenizer.h"

#include <QFile>
#include <QStringDecoder>

#include "cli/ExitCodes.h"

namespace {

QString Escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        default:
            if (c.unicode() < 32 || c.isSurrogate())
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    return result;
}

} // namespace

int RunTokensCommand(const QString& fileName, QTextStream& out, QTextStream& err)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "Cannot read \"" << fileName << "\": " << file.errorString() << Qt::endl;
        return ExitFileError;
    }
    const QByteArray data = file.readAll();
    // encodingForData goes by a byte-order mark; ConvertInitialBom drops the mark from the text so
    // it does not become part of the first token.
    const auto encoding = QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(data);

    TIBSQLTokenizer tokenizer(text);
    tokenizer.GetWordFactory()->SetStopAtDot(false);
    const TTokenString tokens(&tokenizer, toIgnoreWhiteSpace);
    for (int i = 0; i < tokens.Count(); ++i) {
        const TToken* token = tokens[i];
        // The kind is padded left-aligned to 8 and "line:column" to 10; the width goes back to 0
        // after each, so the escaped text and the newline are not padded.
        out << qSetFieldWidth(8) << Qt::left << token->Kind << qSetFieldWidth(0)
            << qSetFieldWidth(10) << QStringLiteral("%1:%2").arg(token->Line).arg(token->Column)
            << qSetFieldWidth(0) << Escaped(token->Value) << '\n';
    }
    out.flush();
    return ExitSuccess;
}
