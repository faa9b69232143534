#pragma once

// The find dialog's tests share this: a started main window and the dialog as the user
// drives it.

#include "editing/findform.h"
#include "harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <stdexcept>

namespace {

using namespace vorni;
using namespace vorni::test;

// A started main window with a document, and the find dialog as the user drives it.
struct Fixture
{
    Harness h;

    explicit Fixture(const QString &text = QString())
    {
        h.start();
        h.setText(text);
    }

    // The click of mnuFind.
    FindForm &open()
    {
        h.window().click(QStringLiteral("mnuFind"));
        FindForm *f = form();
        if (!f)
            throw std::runtime_error("mnuFind did not open the dialog");
        return *f;
    }
    FindForm *form() { return h.window().dialogs().find<FindForm>(); }

    template <class T>
    T *control(const char *name)
    {
        T *c = form()->findChild<T *>(QLatin1String(name));
        if (!c)
            throw std::runtime_error(name);
        return c;
    }
    QComboBox *search() { return control<QComboBox>("Combo1(0)"); }
    QComboBox *replacement() { return control<QComboBox>("Combo1(1)"); }
    QComboBox *direction() { return control<QComboBox>("Combo2"); }
    QPushButton *findNext() { return control<QPushButton>("Command1(0)"); }
    QPushButton *replace() { return control<QPushButton>("Command1(1)"); }
    QPushButton *replaceAll() { return control<QPushButton>("Command1(2)"); }
    QCheckBox *regex() { return control<QCheckBox>("Check1(2)"); }

    // Latin text as key strokes, Japanese as an input method commits it.
    static void type(QComboBox *field, const QString &text)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            const bool ascii = text[i].unicode() < 0x80;
            qsizetype j = i;
            while (j < text.size() && (text[j].unicode() < 0x80) == ascii)
                ++j;
            const QString run = text.mid(i, j - i);
            if (ascii) {
                QTest::keyClicks(field->lineEdit(), run);
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(run);
                QApplication::sendEvent(field->lineEdit(), &commit);
            }
            i = j;
        }
    }
    static void erase(QComboBox *field, int count)
    {
        field->lineEdit()->end(false);
        for (int i = 0; i < count; ++i)
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    }
    // What a pick from a drop-down list does, also when the entry shown is picked again.
    static void pick(QComboBox *box, int row)
    {
        box->setCurrentIndex(row);
        emit box->activated(row);
        emit box->textActivated(box->itemText(row));
    }
    static QStringList items(const QComboBox *box)
    {
        QStringList all;
        for (int i = 0; i < box->count(); ++i)
            all << box->itemText(i);
        return all;
    }

    QStringList messages() { return h.fakes().messages->texts(); }
    bool messagesAreInformation()
    {
        for (const FakeMessages::Shown &s : h.fakes().messages->shown)
            if (s.icon != MsgIcon::Information || s.buttons != MsgButtons::Ok)
                return false;
        return true;
    }
    qsizetype searchStart() { return form()->range().start; }
    qsizetype searchEnd() { return form()->range().end; }
    QString buttons()
    {
        return QStringLiteral("%1%2%3").arg(findNext()->isEnabled()).arg(replace()->isEnabled()).arg(replaceAll()->isEnabled());
    }
};

const QString kEnded = QStringLiteral("検索が終了しました");

} // namespace
