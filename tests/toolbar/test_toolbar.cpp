#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <cmath>

using namespace vorni;
using namespace vorni::test;

namespace {

// Menu items that toolbar buttons run.
const QStringList kCommands = {"mnuNewHTML", "mnuOpen", "mnuSave", "mnuUndo", "mnuCopy", "mnuCut", "mnuPaste",
                               "mnuDel", "mnuFind", "mnuList", "mnuSound", "mnuTableMake", "mnuBrowser"};

const QStringList kPictures = {"new", "open", "save", "undo", "copy", "cut", "paste", "del", "find", "letter",
                               "font", "separate", "list", "color", "image", "sound", "link", "form", "table", "browser"};

QAction *button(Quon3 &w, const QString &key)
{
    for (QAction *a : w.toolbar().actions()) {
        if (!a->isSeparator() && a->objectName() == key)
            return a;
    }
    return nullptr;
}

// Every command the toolbar may run notes its name instead of doing its work.
void recordCommands(Quon3 &w, QStringList &ran)
{
    for (const QString &name : kCommands)
        w.setHandler(name, [&ran, name] { ran << name; });
}

bool showActive(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w);
}

// Relative luminance as the contrast rules of WCAG define it.
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The share of a drawing's ink that stands out from the background by a contrast of
// 3:1 at least (the least for a readable picture).
double inkStandingOut(const QImage &image, QColor background)
{
    const double bg = luminance(background);
    int ink = 0, standing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 200)
                continue;
            const double l = luminance(QColor::fromRgb(p));
            ++ink;
            standing += (std::max(l, bg) + 0.05) / (std::min(l, bg) + 0.05) >= 3.0;
        }
    }
    return ink ? double(standing) / ink : 0.0;
}

} // namespace

class ToolbarTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void positions_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("toolTip");
        const QList<std::pair<QString, QString>> rows = {
            {"", ""},
            {"new", "新規作成"},
            {"open", "ファイルを開く"},
            {"save", "ファイルの上書き保存"},
            {"", ""},
            {"undo", "元に戻す"},
            {"copy", "コピー"},
            {"cut", "切り取り"},
            {"paste", "貼り付け"},
            {"del", "削除"},
            {"find", "検索 / 置換"},
            {"", ""},
            {"letter", "文字"},
            {"font", "フォントサイズ"},
            {"separate", "段落"},
            {"list", "リストの作成"},
            {"", ""},
            {"color", "色の指定"},
            {"image", "イメージの指定"},
            {"sound", "サウンド"},
            {"", ""},
            {"link", "リンクの指定"},
            {"", ""},
            {"form", "フォーム"},
            {"table", "テーブル"},
            {"", ""},
            {"browser", "ブラウザで確認"},
        };
        for (int i = 0; i < rows.size(); ++i) {
            const QString name = rows[i].first.isEmpty() ? QStringLiteral("separator") : rows[i].first;
            QTest::addRow("%d %s", i + 1, qPrintable(name)) << i + 1 << rows[i].first << rows[i].second;
        }
    }
    void positions()
    {
        QFETCH(int, position);
        QFETCH(QString, key);
        QFETCH(QString, toolTip);
        Harness h;
        h.start();
        const QList<QAction *> actions = h.window().toolbar().actions();
        QCOMPARE(actions.size(), 27);
        QAction *a = actions[position - 1];
        if (key.isEmpty()) {
            QVERIFY(a->isSeparator());
            return;
        }
        QVERIFY(!a->isSeparator());
        QCOMPARE(a->objectName(), key);
        QCOMPARE(a->data().toString(), key);
        QCOMPARE(a->toolTip(), toolTip);
        QVERIFY(a->isEnabled());
        QVERIFY(a->isVisible());
        QVERIFY(!a->icon().isNull());
        const auto *b = qobject_cast<QToolButton *>(h.window().toolbar().widgetForAction(a));
        QVERIFY(b);
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    // The drawings are compiled in and render through the SVG plugin.
    void picturesLoad()
    {
        QVERIFY2(QImageReader::supportedImageFormats().contains("svg"), "the Qt SVG plugin is not installed");
        Harness h;
        h.start();
        QSet<QByteArray> drawings;
        for (const QString &key : kPictures) {
            QVERIFY2(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(key)), qPrintable(key));
            const QAction *a = button(h.window(), key);
            QVERIFY2(a, qPrintable(key));
            for (int size : {16, 48}) {
                const QImage image = a->icon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
                QVERIFY2(!image.isNull(), qPrintable(key));
                QCOMPARE(image.size(), QSize(size, size));
                int opaque = 0, clear = 0;
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        const int alpha = qAlpha(image.pixel(x, y));
                        opaque += alpha > 200;
                        clear += alpha == 0;
                    }
                }
                // Something is drawn, on a see-through ground.
                QVERIFY2(opaque > size * size / 20, qPrintable(key));
                QVERIFY2(clear > 0, qPrintable(key));
                if (size == 16)
                    drawings.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
            }
        }
        QCOMPARE(drawings.size(), kPictures.size());
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("popup");
        QTest::newRow("new") << "new" << "mnuNewHTML" << "";
        QTest::newRow("open") << "open" << "mnuOpen" << "";
        QTest::newRow("save") << "save" << "mnuSave" << "";
        QTest::newRow("undo runs the Edit menu's undo") << "undo" << "mnuUndo" << "";
        QTest::newRow("copy") << "copy" << "mnuCopy" << "";
        QTest::newRow("cut") << "cut" << "mnuCut" << "";
        QTest::newRow("paste") << "paste" << "mnuPaste" << "";
        QTest::newRow("del") << "del" << "mnuDel" << "";
        QTest::newRow("find") << "find" << "mnuFind" << "";
        QTest::newRow("letter") << "letter" << "" << "mnuLetter";
        QTest::newRow("font") << "font" << "" << "mnuFont";
        QTest::newRow("separate") << "separate" << "" << "mnuSeparate";
        QTest::newRow("list") << "list" << "mnuList" << "";
        QTest::newRow("color") << "color" << "" << "mnuColor";
        QTest::newRow("image") << "image" << "" << "mnuImg";
        QTest::newRow("sound") << "sound" << "mnuSound" << "";
        QTest::newRow("link") << "link" << "" << "mnuLnk";
        QTest::newRow("form") << "form" << "" << "mnuForm";
        QTest::newRow("table") << "table" << "mnuTableMake" << "";
        QTest::newRow("browser") << "browser" << "mnuBrowser" << "";
    }
    void dispatch()
    {
        QFETCH(QString, key);
        QFETCH(QString, command);
        QFETCH(QString, popup);
        Harness h;
        h.start();
        QStringList ran;
        recordCommands(h.window(), ran);
        QAction *a = button(h.window(), key);
        QVERIFY(a);
        a->trigger();
        QCOMPARE(ran, command.isEmpty() ? QStringList() : QStringList{command});
        QCOMPARE(h.fakes().popups->popped, popup.isEmpty() ? QStringList() : QStringList{popup});
    }

    // Disabled menu items still run from their buttons.
    void disabledItemsStillRun()
    {
        Harness h;
        h.start();
        QStringList ran;
        recordCommands(h.window(), ran);
        QVERIFY(!h.window().action(QStringLiteral("mnuCut"))->isEnabled());
        button(h.window(), QStringLiteral("cut"))->trigger();
        QCOMPARE(ran, QStringList{"mnuCut"});
    }

    void pickFromPoppedMenu()
    {
        Harness h;
        h.start();
        QStringList ran;
        h.window().setHandler(QStringLiteral("mnuBold"), [&ran] { ran << QStringLiteral("mnuBold"); });
        h.fakes().popups->picks << QStringLiteral("mnuBold");
        button(h.window(), QStringLiteral("letter"))->trigger();
        QCOMPARE(h.fakes().popups->popped, QStringList{"mnuLetter"});
        QCOMPARE(ran, QStringList{"mnuBold"});
    }

    void focusReturnsToTheEditor_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<bool>("commandTakesFocus");
        QTest::newRow("a command") << "save" << "" << false;
        QTest::newRow("a command that brings its own window up") << "find" << "" << true;
        QTest::newRow("a dismissed submenu") << "letter" << "" << false;
        QTest::newRow("an item picked from a submenu") << "color" << "mnuCBG" << false;
        QTest::newRow("a command without handler") << "table" << "" << false;
    }
    void focusReturnsToTheEditor()
    {
        QFETCH(QString, key);
        QFETCH(QString, pick);
        QFETCH(bool, commandTakesFocus);
        Harness h;
        h.start();
        Quon3 &w = h.window();
        QStringList ran;
        recordCommands(w, ran);
        QLineEdit other; // stands for a modeless dialog, such as the find dialog
        if (commandTakesFocus) {
            w.setHandler(QStringLiteral("mnuFind"), [&] {
                other.show();
                other.activateWindow();
                QApplication::setActiveWindow(&other);
                other.setFocus();
            });
        }
        bool picked = false;
        w.setHandler(QStringLiteral("mnuCBG"), [&picked] { picked = true; });
        if (!pick.isEmpty())
            h.fakes().popups->picks << pick;

        QVERIFY(showActive(w));
        w.editor().clearFocus();
        QVERIFY(!w.editor().hasFocus());
        auto *b = qobject_cast<QToolButton *>(w.toolbar().widgetForAction(button(w, key)));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        if (commandTakesFocus)
            QVERIFY(other.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_VERIFY(w.editor().hasFocus());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&w.editor()));
        QCOMPARE(picked, !pick.isEmpty());
    }

    void copyWithNothingSelectedChangesNothing()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("abc\r\ndef"));
        h.select(2, 0);
        h.fakes().clipboard->content = QStringLiteral("before");
        button(h.window(), QStringLiteral("copy"))->trigger();
        QCOMPARE(h.editor().Text(), QStringLiteral("abc\r\ndef"));
        QCOMPARE(h.editor().SelStart(), qsizetype(2));
        QCOMPARE(h.editor().SelLength(), qsizetype(0));
        QCOMPARE(h.fakes().clipboard->content, std::optional<QString>(QStringLiteral("before")));
        QVERIFY(!h.window().IsModified());
    }
    // On a light and on a dark palette, every button shows enough ink that stands out
    // from the toolbar; a change of palette redraws the buttons.
    void picturesReadableOnThePalette_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QString>("key");
        for (const QColor &window : {QColor(0xef, 0xef, 0xef), QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20)}) {
            for (const QString &key : kPictures)
                QTest::addRow("%s on %s", qPrintable(key), qPrintable(window.name())) << window << key;
        }
    }
    void picturesReadableOnThePalette()
    {
        QFETCH(QColor, window);
        QFETCH(QString, key);
        Harness h;
        h.start();
        QPalette palette = h.window().toolbar().palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Button, window);
        h.window().toolbar().setPalette(palette);
        const QAction *a = button(h.window(), key);
        QVERIFY(a);
        const QImage image = a->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const double share = inkStandingOut(image, window);
        // Near-black ink on dark grey leaves a tenth or less; the paper-white pages of
        // new, copy and form still show a third on a light toolbar.
        QVERIFY2(share >= 0.3, qPrintable(QStringLiteral("%1: %2 of the ink stands out").arg(key).arg(share, 0, 'f', 2)));
    }
};

QTEST_MAIN(ToolbarTest)
#include "test_toolbar.moc"
