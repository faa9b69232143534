#include "platform/textfile.h"

#include "platform/cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace vorni {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString describeChar(QChar c)
{
    const QString code = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return c.isPrint() ? QStringLiteral("「%1」(%2)").arg(QString(c), code) : code;
}

qsizetype lineOf(QStringView text, qsizetype index)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < index; ++i) {
        char16_t c = text[i].unicode();
        if (c == 0x2029 || c == u'\n')
            ++line;
        else if (c == u'\r' && !(i + 1 < index && text[i + 1] == u'\n'))
            ++line;
    }
    return line;
}

} // namespace

FileError::FileError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

DecodedText decodeText(const QByteArray &bytes, const QString &path, bool normaliseLineEnds)
{
    DecodedText result;
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    const bool hasBom = bytes.startsWith(bom);
    if (!hasBom && Cp932::instance().decode(bytes, result.text, normaliseLineEnds) < 0) {
        result.encoding = TextEncoding::Cp932;
        return result;
    }
    // The BOM was taken off above; a second one belongs to the text and must survive.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QByteArrayView body(bytes);
    if (hasBom)
        body = body.sliced(3);
    QString text = utf8.decode(body);
    if (utf8.hasError()) {
        throw FileError(FileError::BadBytes,
                        QStringLiteral("ファイル") + path + QStringLiteral("は Shift-JIS でも UTF-8 でもない文字を含むため、開けません")
                            + kCrLf + QStringLiteral("内容を壊さないよう、読み込みを中止しました"));
    }
    if (normaliseLineEnds) {
        text.replace(kCrLf, QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    result.text = std::move(text);
    result.encoding = hasBom ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
    return result;
}

DecodedText readTextFile(const QString &path, bool normaliseLineEnds)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw FileError(FileError::NotRegularFile,
                        QStringLiteral("ファイル") + path + QStringLiteral("は通常のファイルではないため、開けません"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(FileError::Unreadable, QStringLiteral("ファイル") + path + QStringLiteral("がありません"));
    }
    if (file.size() > kMaxTextFileBytes) {
        throw FileError(FileError::TooLarge,
                        QStringLiteral("ファイル") + path + QStringLiteral("は大きすぎるため、開けません")
                            + kCrLf + QStringLiteral("(%1 MB まで)").arg(kMaxTextFileBytes / (1024 * 1024)));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(FileError::Unreadable, QStringLiteral("ファイル") + path + QStringLiteral("がありません"));
    return decodeText(bytes, path, normaliseLineEnds);
}

namespace {

// A surrogate without its partner is no character: UTF-8 cannot hold it either, and
// Qt's encoder would write '?' in its place.
qsizetype firstLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return i;
    }
    return -1;
}

} // namespace

QByteArray encodeText(QStringView text, TextEncoding encoding, bool lineBreaksAsCrLf)
{
    QByteArray out;
    if (encoding == TextEncoding::Cp932) {
        const qsizetype bad = Cp932::instance().encode(text, out, lineBreaksAsCrLf);
        if (bad >= 0) {
            throw FileError(FileError::Unencodable,
                            QStringLiteral("%1 行目の文字 %2 は Shift-JIS で保存できません")
                                    .arg(lineOf(text, bad))
                                    .arg(describeChar(text[bad]))
                                + kCrLf + QStringLiteral("文字を置き換えてから保存してください。ファイルは書き込まれていません"));
        }
        return out;
    }
    const qsizetype lone = firstLoneSurrogate(text);
    if (lone >= 0) {
        throw FileError(FileError::Unencodable,
                        QStringLiteral("%1 行目の文字 %2 は保存できません").arg(lineOf(text, lone)).arg(describeChar(text[lone]))
                            + kCrLf + QStringLiteral("文字を置き換えてから保存してください。ファイルは書き込まれていません"));
    }
    if (encoding == TextEncoding::Utf8Bom)
        out = QByteArray("\xEF\xBB\xBF", 3);
    if (lineBreaksAsCrLf) {
        QString copy = text.toString();
        copy.replace(QChar(0x2029), kCrLf);
        out += copy.toUtf8();
    } else {
        out += text.toUtf8();
    }
    return out;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString head = QStringLiteral("ファイル") + path + QStringLiteral("に保存できません") + kCrLf;
    if (info.exists() && !info.isFile())
        throw FileError(FileError::NotRegularFile, head + QStringLiteral("同じ名前のフォルダーか、通常のファイルでないものがあります"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QString reason;
        if (info.exists() && !info.isWritable())
            reason = QStringLiteral("ファイルが読み取り専用です");
        else if (!QFileInfo(info.absolutePath()).isDir())
            reason = QStringLiteral("保存先のフォルダーがありません");
        else
            reason = QStringLiteral("保存先のフォルダーに書き込めません (%1)").arg(file.errorString());
        throw FileError(FileError::WriteFailed, head + reason);
    }
    // QSaveFile can report a short write without an error on a full disk and then
    // commit a truncated file, so every chunk's count is checked.
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype n = std::min(kChunk, bytes.size() - done);
        if (file.write(bytes.constData() + done, n) != n) {
            file.cancelWriting();
            file.commit();
            throw FileError(FileError::WriteFailed, head + QStringLiteral("ディスクの空き容量が足りないか、書き込みに失敗しました"));
        }
        done += n;
    }
    if (!file.flush() || !file.commit())
        throw FileError(FileError::WriteFailed, head + QStringLiteral("ディスクの空き容量が足りないか、書き込みに失敗しました (%1)").arg(file.errorString()));
}

} // namespace vorni
