#include "editor/linenumbermargin.h"
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

Harness::Options keptIn(const QTemporaryDir &settings)
{
    Harness::Options o;
    o.settingsFolder = settings.path();
    return o;
}

QVariant setting(const QTemporaryDir &folder, const QString &key)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni")).value(key);
}

} // namespace

namespace {

// The height of the editor's first row, and of a row of text laid out in a font.
int rowHeight(const EditorControl &e)
{
    return e.cursorRect(0).height();
}

int rowHeightIn(const QFont &font, const EditorControl &e)
{
    QTextLayout layout(QStringLiteral("x"), font, e.viewport());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    layout.endLayout();
    return QRectF(0, 0, 1, line.height()).toRect().height();
}

} // namespace

class ViewCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // 行番号 shows and hides the margin, ticked as it stands, and the next start
    // remembers it.
    void lineNumbersRemembered()
    {
        QTemporaryDir settings;
        {
            Harness h(keptIn(settings));
            h.start();
            QAction *item = h.window().action(QStringLiteral("mnuLineNumbers"));
            QVERIFY(item->isCheckable());
            QVERIFY(!item->isChecked());
            QVERIFY(!h.editor().lineNumbersShown());
            h.window().click(QStringLiteral("mnuLineNumbers"));
            QVERIFY(h.editor().lineNumbersShown());
            QVERIFY(item->isChecked());
            // A real click toggles the tick itself before the command runs.
            item->trigger();
            QVERIFY(!h.editor().lineNumbersShown());
            QVERIFY(!item->isChecked());
            item->trigger();
            QVERIFY(h.editor().lineNumbersShown());
            QVERIFY(item->isChecked());
        }
        QCOMPARE(setting(settings, QStringLiteral("View/LineNumbers")).toBool(), true);
        {
            Harness h(keptIn(settings));
            h.start();
            QVERIFY(h.editor().lineNumbersShown());
            QVERIFY(h.window().action(QStringLiteral("mnuLineNumbers"))->isChecked());
            h.window().click(QStringLiteral("mnuLineNumbers"));
        }
        Harness h(keptIn(settings));
        h.start();
        QVERIFY(!h.editor().lineNumbersShown());
    }

    // フォント: the picker starts on a fixed-pitch font until one is picked; the font
    // picked is the text's and the margin's, and the next start's.
    void fontPickedAndRemembered()
    {
        QTemporaryDir settings;
        const QFont picked(QStringLiteral("IPAGothic"), 14);
        {
            Harness h(keptIn(settings));
            h.start();
            EditorControl &e = h.editor();
            const QFont before = e.font();
            h.window().click(QStringLiteral("mnuLineNumbers"));
            // Cancelled: nothing changes.
            h.window().click(QStringLiteral("mnuEditorFont"));
            QCOMPARE(h.fakes().pickers->calls.size(), 1);
            const FakePickers::Call first = h.fakes().pickers->calls.constFirst();
            QCOMPARE(first.kind, QStringLiteral("font"));
            QCOMPARE(first.initialFont.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
            QVERIFY(QFontInfo(first.initialFont).fixedPitch());
            QCOMPARE(first.initialFont.pointSizeF(), before.pointSizeF());
            QCOMPARE(e.font(), before);

            h.fakes().pickers->fonts << picked;
            const int marginBefore = e.lineNumberMargin()->width();
            h.window().click(QStringLiteral("mnuEditorFont"));
            QCOMPARE(e.font(), picked);
            QCOMPARE(rowHeight(e), rowHeightIn(picked, e));
            QCOMPARE(e.lineNumberMargin()->font(), picked);
            QVERIFY(e.lineNumberMargin()->width() > marginBefore);
        }
        QVERIFY(!setting(settings, QStringLiteral("View/EditorFont")).toString().isEmpty());
        Harness h(keptIn(settings));
        h.start();
        QCOMPARE(h.editor().font(), picked);
        QCOMPARE(rowHeight(h.editor()), rowHeightIn(picked, h.editor()));
        // The font kept is offered next time.
        h.window().click(QStringLiteral("mnuEditorFont"));
        QCOMPARE(h.fakes().pickers->calls.constLast().initialFont, picked);
        QCOMPARE(h.editor().font(), picked);
    }
};

QTEST_MAIN(ViewCommandsTest)
#include "test_viewcommands.moc"
