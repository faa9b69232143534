#pragma once

// Typing as the user does: ASCII and Return as keys, anything else committed by the
// input method, as Japanese arrives.

#include "editor/editorcontrol.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QtTest>

namespace vorni::test {

inline void typeText(EditorControl &editor, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(&editor, Qt::Key_Return);
        } else if (c.unicode() < 0x80) {
            QTest::keyClick(&editor, c.toLatin1());
        } else {
            const qsizetype n = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, n));
            QApplication::sendEvent(&editor, &commit);
            i += n - 1;
        }
    }
}

// The contract's text after typing typed at pos of before (CR LF line breaks), and
// the caret then.
inline QString typedInto(const QString &before, qsizetype pos, const QString &typed)
{
    QString t = typed;
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return before.left(pos) + t + before.mid(pos);
}
inline qsizetype caretAfter(qsizetype pos, const QString &typed)
{
    return pos + typed.size() + typed.count(QLatin1Char('\n'));
}

// The recovery files in folder.
inline QStringList recoveryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.vrec")}, QDir::Files);
}

} // namespace vorni::test
