#pragma once

#include "harness.h"

#include <QtTest>

namespace vorni::test {

// One Undo takes the command's whole change back.
inline void checkOneUndoStep(Harness &h, const QString &before)
{
    QVERIFY(h.editor().CanUndo());
    h.editor().Undo();
    QCOMPARE(h.editor().Text(), before);
}

// After a command has ended, the picker reports cancels as nothing again: a cancelled
// open-file dialog just returns, leaving the document and its name alone.
inline void checkCancelledOpenDoesNothing(Harness &h)
{
    QVERIFY(!h.window().commonDialog().CancelError);
    const QString text = h.editor().Text();
    const QString name = h.window().mainModule().GetCurrentFileName();
    const qsizetype calls = h.fakes().pickers->calls.size();
    h.window().click(QStringLiteral("mnuOpen"));
    QCOMPARE(h.fakes().pickers->calls.size(), calls + 1);
    QCOMPARE(h.fakes().pickers->calls.last().kind, QStringLiteral("open"));
    QCOMPARE(h.editor().Text(), text);
    QCOMPARE(h.window().mainModule().GetCurrentFileName(), name);
    QVERIFY(h.fakes().messages->shown.isEmpty());
    QVERIFY(!h.window().commonDialog().CancelError);
}

} // namespace vorni::test
