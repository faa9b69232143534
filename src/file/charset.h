#pragma once

// A page's charset declaration and the names it uses for the encodings.

#include "file/textformat.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace vorni {

// The charset name a page declares for an encoding: "Shift_JIS", "UTF-8",
// "EUC-JP", "ISO-2022-JP".
QString charsetName(TextEncoding encoding);
// The encoding a declared charset name stands for (letter case and the usual
// aliases aside); UTF-8 with or without BOM answers Utf8.
std::optional<TextEncoding> encodingOfCharset(QStringView name);

// Where the charset value of a page's declaration stands: in the head (before
// "</head" or, without one, "<body"), the first <meta charset=...> or
// <meta http-equiv="Content-Type" content="...; charset=...">. Comments are no part
// of the page.
struct CharsetDeclaration
{
    qsizetype position = 0;
    qsizetype length = 0;
    QString value;
};
std::optional<CharsetDeclaration> findCharsetDeclaration(QStringView text);

} // namespace vorni
