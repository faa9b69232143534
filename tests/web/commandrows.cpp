#include "commandrows.h"

#include "dialogs/basefontform.h"
#include "file/textwriter.h"
#include "dialogs/fontsizeform.h"
#include "dialogs/imageform.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QtTest>

namespace vorni::test {

const QString kMarker = QStringLiteral("テキスト");

QByteArray html5Template()
{
    return QStringLiteral("<!DOCTYPE html>\r\n<html lang=\"ja\">\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
                          "<title>新しいページ</title>\r\n</head>\r\n<body>\r\n\r\n</body>\r\n</html>\r\n")
        .toUtf8();
}

QByteArray classicTemplate()
{
    return encodeText(QStringLiteral("<html>\r\n<head>\r\n"
                                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
                                     "<title>新しいページ</title>\r\n</head>\r\n<body>\r\n\r\n</body>\r\n</html>\r\n"),
                      TextEncoding::Cp932, false);
}

void writeAssets(const QString &folder)
{
    const auto write = [&folder](const char *name, const QByteArray &bytes) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            QFAIL("cannot write an asset");
    };
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(QDir(folder).filePath(QStringLiteral("pic.png"))))
        QFAIL("cannot write pic.png");
    QImage sky(8, 8, QImage::Format_RGB32);
    sky.fill(Qt::cyan);
    if (!sky.save(QDir(folder).filePath(QStringLiteral("sky.png"))))
        QFAIL("cannot write sky.png");
    write("tune.mp3", QByteArray("ID3"));
    write("tune.mid", QByteArray("MThd"));
    write("other.htm", QByteArray("<!DOCTYPE html>\r\n<title>other</title>\r\n"));
    write("fruit.csv", QByteArray("Name,Price\r\n\"Apple, red\",100\r\n"));
}

std::unique_ptr<Harness> pageWithMarker(PageTemplate kind)
{
    Harness::Options options;
    options.templateBytes = kind == PageTemplate::Html5 ? html5Template() : classicTemplate();
    auto h = std::make_unique<Harness>(options);
    writeAssets(h->folder());
    h->start();
    const QString body = QStringLiteral("<body>\r\n");
    h->select(h->editor().Text().indexOf(body) + body.size(), 0);
    h->editor().setSelText(kMarker);
    return h;
}

QByteArray pageBytes(Harness &h)
{
    return encodeText(h.editor().Text(), h.editor().encoding(), true);
}

namespace {

qsizetype find(Harness &h, const QString &needle)
{
    return h.editor().Text().indexOf(needle);
}

void selectMarker(Harness &h)
{
    h.select(find(h, kMarker), kMarker.size());
}

void caretAfterMarker(Harness &h)
{
    h.select(find(h, kMarker) + kMarker.size(), 0);
}

void caretBeforeMarker(Harness &h)
{
    h.select(find(h, kMarker), 0);
}

// Selects from the start of one text to the end of the next text after it.
void selectSpan(Harness &h, const QString &from, const QString &to)
{
    const qsizetype start = find(h, from);
    const qsizetype end = h.editor().Text().indexOf(to, start) + to.size();
    h.select(start, end - start);
}

void click(Harness &h, const char *item)
{
    h.window().click(QLatin1String(item));
}

template <class T>
T &ctl(QWidget &dialog, const QString &name)
{
    T *found = dialog.findChild<T *>(name);
    if (!found)
        throw std::runtime_error(("no control " + name).toStdString());
    return *found;
}

void press(QWidget &d, const char *button)
{
    ctl<QAbstractButton>(d, QLatin1String(button)).click();
}

void type(QWidget &d, const char *box, const QString &text)
{
    ctl<QLineEdit>(d, QLatin1String(box)).setText(text);
}

// The next modal dialog is answered by script.
void answer(Harness &h, std::function<void(QDialog &)> script)
{
    h.fakes().modal->scripts << std::move(script);
}

void pick(Harness &h, const char *file)
{
    h.fakes().pickers->files << h.path(QLatin1String(file));
}

void colour(Harness &h, qint32 colour)
{
    h.fakes().pickers->colors << colour;
}

void rule(Harness &h, int thickness, int width, int option, bool noShade)
{
    answer(h, [=](QDialog &d) {
        ctl<QSlider>(d, QStringLiteral("Slider1(0)")).setValue(thickness);
        ctl<QSlider>(d, QStringLiteral("Slider1(1)")).setValue(width);
        if (option >= 0)
            press(d, qPrintable(QStringLiteral("Option1(%1)").arg(option)));
        ctl<QCheckBox>(d, QStringLiteral("Check1")).setChecked(noShade);
        press(d, "Command1(0)");
    });
    click(h, "mnuHr");
}

// option 0: direct, 1: plus, 2: minus.
void fontSize(Harness &h, int option, int size)
{
    selectMarker(h);
    click(h, "mnuFontSize");
    FontSizeForm *f = h.window().dialogs().find<FontSizeForm>();
    if (!f)
        throw std::runtime_error("no font size dialog");
    press(*f, qPrintable(QStringLiteral("Option1(%1)").arg(option)));
    ctl<QSlider>(*f, QStringLiteral("Slider1")).setValue(size);
    press(*f, "Command1(0)");
}

void baseFont(Harness &h, int size)
{
    caretAfterMarker(h);
    click(h, "mnuBaseFont");
    BaseFontForm *f = h.window().dialogs().find<BaseFontForm>();
    if (!f)
        throw std::runtime_error("no base font dialog");
    ctl<QSlider>(*f, QStringLiteral("Slider1")).setValue(size);
    press(*f, "Command1(0)");
}

void list(Harness &h, bool numbered, const QString &start)
{
    caretAfterMarker(h);
    answer(h, [=](QDialog &d) {
        for (const char *entry : {"A", "B"}) {
            type(d, "Text1", QLatin1String(entry));
            press(d, "Command1");
        }
        if (numbered) {
            press(d, "Option1(1)");
            type(d, "Text2", start);
        }
        press(d, "Command2(0)");
    });
    click(h, "mnuList");
}

void table(Harness &h, bool border, int alignment, const QString &caption, bool below)
{
    caretAfterMarker(h);
    const QString csv = h.path(QStringLiteral("fruit.csv"));
    answer(h, [=](QDialog &d) {
        type(d, "Text1", csv);
        type(d, "Text2", caption);
        press(d, below ? "Option2(1)" : "Option2(0)");
        ctl<QCheckBox>(d, QStringLiteral("Check1")).setChecked(border);
        press(d, qPrintable(QStringLiteral("Option1(%1)").arg(alignment)));
        press(d, "Command2(0)");
    });
    click(h, "mnuTableMake");
}

void image(Harness &h, int option, const QString &alt)
{
    caretBeforeMarker(h);
    const QString folder = h.folder();
    answer(h, [=](QDialog &d) {
        static_cast<ImageForm &>(d).setFolder(folder);
        QListWidget &files = ctl<QListWidget>(d, QStringLiteral("File1"));
        const QList<QListWidgetItem *> found = files.findItems(QStringLiteral("pic.png"), Qt::MatchExactly);
        if (found.size() != 1)
            throw std::runtime_error("pic.png is not listed");
        files.setCurrentItem(found.first());
        press(d, qPrintable(QStringLiteral("Option1(%1)").arg(option)));
        QLineEdit &altText = ctl<QLineEdit>(d, QStringLiteral("Text1"));
        if (altText.isEnabled())
            altText.setText(alt);
        press(d, "Command1(0)");
    });
    click(h, "mnuImage");
}

void address(Harness &h, const QString &text)
{
    answer(h, [=](QDialog &d) {
        ctl<QComboBox>(d, QStringLiteral("Combo1")).setEditText(text);
        press(d, "Command1(0)");
    });
}

// A link to another page around the marker, for the link colours to show on.
void linkTheMarker(Harness &h)
{
    selectMarker(h);
    pick(h, "other.htm");
    click(h, "mnuLink");
}

// A form start, the fields that fields() writes, and the form end after the marker.
void form(Harness &h, const std::function<void(Harness &)> &fields)
{
    caretAfterMarker(h);
    address(h, QStringLiteral("info@example.com"));
    click(h, "mnuFormStart");
    fields(h);
    click(h, "mnuFormEnd");
}

void textBox(Harness &h, const QString &name, const QString &rows, const QString &columns, bool hidden)
{
    answer(h, [=](QDialog &d) {
        type(d, "Text1(0)", name);
        type(d, "Text1(1)", rows);
        type(d, "Text1(2)", columns);
        ctl<QCheckBox>(d, QStringLiteral("Check1")).setChecked(hidden);
        press(d, "Command1(0)");
    });
    click(h, "mnuTextBox");
}

void button(Harness &h, bool submit, const QString &caption)
{
    answer(h, [=](QDialog &d) {
        type(d, "Text1", caption);
        press(d, submit ? "Option1(1)" : "Option1(0)");
        press(d, "Command1(0)");
    });
    click(h, "mnuCommand");
}

void choices(Harness &h, bool checkboxes)
{
    answer(h, [=](QDialog &d) {
        for (const char *caption : {"はい", "いいえ"}) {
            type(d, "Text1", QString::fromUtf8(caption));
            press(d, "Command1");
        }
        type(d, "Text2", QStringLiteral("answer"));
        press(d, checkboxes ? "Option1(1)" : "Option1(0)");
        press(d, "Command2(0)");
    });
    click(h, "mnuSelect");
}

void menu(Harness &h)
{
    answer(h, [=](QDialog &d) {
        for (const char *item : {"red", "green"}) {
            type(d, "Text1", QLatin1String(item));
            press(d, "Command1");
        }
        ctl<QListWidget>(d, QStringLiteral("List1")).setCurrentRow(1);
        type(d, "Text2", QStringLiteral("colour"));
        press(d, "Command2(0)");
    });
    click(h, "mnuCombo");
}

// The marker's own style in JavaScript, for the checks.
const QString kBodyFontSize = QStringLiteral("getComputedStyle(doc.body).fontSize");

QList<CommandRow> makeRows()
{
    QList<CommandRow> rows;
    const auto wrap = [&rows](const char *name, const char *item) {
        rows << CommandRow{QLatin1String(name), [item](Harness &h) {
                               selectMarker(h);
                               click(h, item);
                           }};
    };
    wrap("bold", "mnuBold");
    wrap("italic", "mnuItalic");
    wrap("underline", "mnuUnderLine");
    wrap("centre", "mnuCenter");
    wrap("left", "mnuLeft");
    wrap("right", "mnuRight");
    for (int level = 1; level <= 6; ++level) {
        rows << CommandRow{QStringLiteral("H%1").arg(level), [level](Harness &h) {
                               selectMarker(h);
                               h.window().click(QStringLiteral("mnuH(%1)").arg(level));
                           }};
    }
    wrap("preformatted", "mnuPre");
    wrap("comment", "mnuComment");
    rows << CommandRow{QStringLiteral("blink"), [](Harness &h) {
                           selectMarker(h);
                           click(h, "mnuBlink");
                       },
                       QString(), Look::Html5Only,
                       QStringLiteral("getComputedStyle(el).animationName == 'blink' && el.getAnimations().length == 1"),
                       QStringLiteral("el.localName == 'blink' && getComputedStyle(el).animationName == 'none'"
                                      " && el.getAnimations().length == 0")};
    rows << CommandRow{QStringLiteral("marquee"), [](Harness &h) {
                           selectMarker(h);
                           click(h, "mnuMarquee");
                       },
                       QString(), Look::Html5Only,
                       QStringLiteral("getComputedStyle(el).animationName == 'marquee' && el.getAnimations().length == 1"
                                      " && getComputedStyle(el.parentElement).overflow == 'hidden'"),
                       // Chromium still scrolls a marquee: the HTML5 page does it with CSS.
                       QStringLiteral("el.localName == 'marquee'")};
    for (const auto &[name, item] : {std::pair{"less than", "mnu1"}, {"greater than", "mnu2"}, {"ampersand", "mnu3"},
                                     {"quote", "mnu4"}}) {
        rows << CommandRow{QLatin1String(name), [item](Harness &h) {
                               caretAfterMarker(h);
                               click(h, item);
                           }};
    }
    rows << CommandRow{QStringLiteral("line break"), [](Harness &h) {
                           caretAfterMarker(h);
                           click(h, "mnuBr");
                       }};
    rows << CommandRow{QStringLiteral("empty line"), [](Harness &h) {
                           caretBeforeMarker(h);
                           click(h, "mnuP");
                       }};
    rows << CommandRow{QStringLiteral("rule, defaults"), [](Harness &h) {
                           caretAfterMarker(h);
                           rule(h, 2, 100, -1, false);
                       },
                       QStringLiteral("hr")};
    rows << CommandRow{QStringLiteral("rule, centre option"), [](Harness &h) {
                           caretAfterMarker(h);
                           rule(h, 2, 100, 0, false);
                       },
                       QStringLiteral("hr")};
    rows << CommandRow{QStringLiteral("rule, thick, half, left, no shade"),
                       [](Harness &h) {
                           caretAfterMarker(h);
                           rule(h, 5, 50, 1, true);
                       }, QStringLiteral("hr")};
    rows << CommandRow{QStringLiteral("rule, right"), [](Harness &h) {
                           caretAfterMarker(h);
                           rule(h, 10, 30, 2, false);
                       },
                       QStringLiteral("hr")};
    rows << CommandRow{QStringLiteral("rule, thickness 1"), [](Harness &h) {
                           caretAfterMarker(h);
                           rule(h, 1, 100, -1, false);
                       },
                       QStringLiteral("hr")};
    rows << CommandRow{QStringLiteral("rule, thickness 1, no shade"),
                       [](Harness &h) {
                           caretAfterMarker(h);
                           rule(h, 1, 80, -1, true);
                       }, QStringLiteral("hr")};
    rows << CommandRow{QStringLiteral("list"), [](Harness &h) { list(h, false, QString()); }, QStringLiteral("ul|li")};
    rows << CommandRow{QStringLiteral("numbered list from 5"), [](Harness &h) { list(h, true, QStringLiteral("5")); },
                       QStringLiteral("ol|li")};
    rows << CommandRow{QStringLiteral("font size 1"), [](Harness &h) { fontSize(h, 0, 1); }};
    rows << CommandRow{QStringLiteral("font size 7"), [](Harness &h) { fontSize(h, 0, 7); }};
    rows << CommandRow{QStringLiteral("font size +2"), [](Harness &h) { fontSize(h, 1, 2); }};
    rows << CommandRow{QStringLiteral("font size -2"), [](Harness &h) { fontSize(h, 2, 2); }};
    rows << CommandRow{QStringLiteral("font size +5, past 7"), [](Harness &h) { fontSize(h, 1, 5); }};
    // The base font: Chromium, as every browser now, reads no basefont element.
    rows << CommandRow{QStringLiteral("base font 5"), [](Harness &h) { baseFont(h, 5); }, QStringLiteral("body"),
                       Look::Html5Only, kBodyFontSize + QStringLiteral(" == '24px'"),
                       kBodyFontSize + QStringLiteral(" == '16px' && doc.querySelector('basefont') != null")};
    rows << CommandRow{QStringLiteral("base font 5, then +1"), [](Harness &h) {
                           baseFont(h, 5);
                           fontSize(h, 1, 1);
                       },
                       QString(), Look::Html5Only, QStringLiteral("getComputedStyle(el).fontSize == '32px'"),
                       QStringLiteral("getComputedStyle(el).fontSize == '18px'")};
    rows << CommandRow{QStringLiteral("font colour"), [](Harness &h) {
                           selectMarker(h);
                           colour(h, 0x3366CC);
                           click(h, "mnuFontColor");
                       }};
    rows << CommandRow{QStringLiteral("font colour of a sized element"), [](Harness &h) {
                           fontSize(h, 0, 5);
                           const bool html5 = find(h, QStringLiteral("<span")) >= 0;
                           selectSpan(h, html5 ? QStringLiteral("<span") : QStringLiteral("<font"),
                                      html5 ? QStringLiteral("</span>\r\n") : QStringLiteral("</font>\r\n"));
                           colour(h, 0x00A000);
                           click(h, "mnuFontColor");
                       }};
    const auto pageColour = [&rows](const char *name, const char *item, qint32 value) {
        rows << CommandRow{QLatin1String(name), [item, value](Harness &h) {
                               selectMarker(h);
                               colour(h, value);
                               click(h, item);
                           },
                           QStringLiteral("body")};
    };
    pageColour("background colour", "mnuCBG", 0xE0FFFF);
    pageColour("text colour", "mnuCText", 0x202080);
    const auto linkColour = [&rows](const char *name, const char *item, qint32 value) {
        rows << CommandRow{QLatin1String(name), [item, value](Harness &h) {
                               linkTheMarker(h);
                               colour(h, value);
                               click(h, item);
                           }};
    };
    linkColour("link colour", "mnuCLink", 0x0080FF);
    linkColour("active link colour", "mnuCALink", 0xFF00FF);
    linkColour("visited link colour", "mnuCVLink", 0x808000);
    rows << CommandRow{QStringLiteral("all three link colours"), [](Harness &h) {
                           linkTheMarker(h);
                           for (const auto &[item, value] : {std::pair{"mnuCALink", 0xFF00FF}, {"mnuCVLink", 0x808000},
                                                             {"mnuCLink", 0x0080FF}}) {
                               colour(h, value);
                               click(h, item);
                           }
                       }};
    rows << CommandRow{QStringLiteral("background image"), [](Harness &h) {
                           pick(h, "sky.png");
                           click(h, "mnuBGNormal");
                       },
                       QStringLiteral("body")};
    // Only Internet Explorer ever read bgproperty.
    rows << CommandRow{QStringLiteral("fixed background image"), [](Harness &h) {
                           pick(h, "sky.png");
                           click(h, "mnuBGFixed");
                       },
                       QStringLiteral("body"), Look::Html5Only,
                       QStringLiteral("getComputedStyle(el).backgroundAttachment == 'fixed'"
                                      " && getComputedStyle(el).backgroundImage.endsWith('/sky.png\")')"),
                       QStringLiteral("getComputedStyle(el).backgroundAttachment == 'scroll'"
                                      " && getComputedStyle(el).backgroundImage.endsWith('/sky.png\")')")};
    // Browsers play no background sound, and no page may start one by itself.
    rows << CommandRow{QStringLiteral("sound"), [](Harness &h) {
                           caretAfterMarker(h);
                           pick(h, "tune.mp3");
                           click(h, "mnuSound");
                       },
                       QStringLiteral("audio, bgsound"), Look::Html5Only,
                       QStringLiteral("el.localName == 'audio' && el.loop && el.controls && el.src.endsWith('/tune.mp3')"
                                      " && el.getBoundingClientRect().width > 0"),
                       QStringLiteral("el.localName == 'bgsound' && !(el instanceof HTMLMediaElement)")};
    for (const auto &[name, option] : {std::pair{"image", 0}, {"image, left", 1}, {"image, right", 2}}) {
        rows << CommandRow{QLatin1String(name), [option](Harness &h) { image(h, option, QStringLiteral("ロゴ")); },
                           QStringLiteral("img")};
    }
    rows << CommandRow{QStringLiteral("jump target"), [](Harness &h) {
                           selectMarker(h);
                           h.fakes().prompt->answers << QStringLiteral("top");
                           click(h, "mnuLinkKey");
                       },
                       QStringLiteral(":target"), Look::Same, QString(), QString(), QStringLiteral("#top")};
    rows << CommandRow{QStringLiteral("jump link"), [](Harness &h) {
                           selectMarker(h);
                           answer(h, [](QDialog &d) {
                               ctl<QComboBox>(d, QStringLiteral("Combo1")).setEditText(QStringLiteral("top"));
                               press(d, "Command1(0)");
                           });
                           click(h, "mnuLinkJump");
                       }};
    rows << CommandRow{QStringLiteral("link to a file"), [](Harness &h) { linkTheMarker(h); }};
    rows << CommandRow{QStringLiteral("link to an address"), [](Harness &h) {
                           selectMarker(h);
                           address(h, QStringLiteral("other.htm#top"));
                           click(h, "mnuLinkURL");
                       }};
    rows << CommandRow{QStringLiteral("address"), [](Harness &h) {
                           caretAfterMarker(h);
                           address(h, QStringLiteral("神戸市 1-2"));
                           click(h, "mnuAddress");
                       },
                       QStringLiteral("address")};
    // Quirks mode gives a form a bottom margin and sizes its fields by their outer
    // edges: the markup is the same in both pages.
    const QStringList fieldsInQuirks{QStringLiteral("margin-bottom"), QStringLiteral("width"), QStringLiteral("height"),
                                     QStringLiteral("box-width"), QStringLiteral("box-height")};
    rows << CommandRow{QStringLiteral("form, text box"),
                       [](Harness &h) { form(h, [](Harness &h) { textBox(h, QStringLiteral("name"), {}, {}, false); }); },
                       QStringLiteral("form|input"), Look::Same, QString(), QString(), QString(), fieldsInQuirks};
    rows << CommandRow{QStringLiteral("form, password"),
                       [](Harness &h) { form(h, [](Harness &h) { textBox(h, QStringLiteral("pw"), {}, QStringLiteral("8"), true); }); },
                       QStringLiteral("input"), Look::Same, QString(), QString(), QString(), fieldsInQuirks};
    rows << CommandRow{QStringLiteral("form, text area"), [](Harness &h) {
                           form(h, [](Harness &h) { textBox(h, QStringLiteral("msg"), QStringLiteral("5"), QStringLiteral("40"), false); });
                       },
                       QStringLiteral("textarea"), Look::Same, QString(), QString(), QString(), fieldsInQuirks};
    rows << CommandRow{QStringLiteral("form, buttons"), [](Harness &h) {
                           form(h, [](Harness &h) {
                               button(h, true, QStringLiteral("送信"));
                               button(h, false, QString());
                           });
                       },
                       QStringLiteral("input"), Look::Same, QString(), QString(), QString(), fieldsInQuirks};
    rows << CommandRow{QStringLiteral("form, radio buttons"), [](Harness &h) { form(h, [](Harness &h) { choices(h, false); }); },
                       QStringLiteral("input"), Look::Same, QString(), QString(), QString(), fieldsInQuirks};
    rows << CommandRow{QStringLiteral("form, check boxes"), [](Harness &h) { form(h, [](Harness &h) { choices(h, true); }); },
                       QStringLiteral("input"), Look::Same, QString(), QString(), QString(), fieldsInQuirks};
    // An option without a label shows as an empty line of the menu.
    rows << CommandRow{QStringLiteral("form, selection menu"), [](Harness &h) { form(h, menu); }, QStringLiteral("select"),
                       Look::Html5Only,
                       QStringLiteral("[...el.options].map(o => o.text + '=' + o.value).join() == 'red=red,green=green'"
                                      " && el.value == 'green'"),
                       QStringLiteral("[...el.options].map(o => o.text).join() == ',' && el.value == 'green'")};
    // The classic table ends in an empty row, two pixels of spacing more.
    const QStringList emptyRow{QStringLiteral("height"), QStringLiteral("box-height")};
    rows << CommandRow{QStringLiteral("table"), [](Harness &h) { table(h, false, 0, QString(), false); },
                       QStringLiteral("table|td"), Look::Same, QString(), QString(), QString(), emptyRow};
    rows << CommandRow{QStringLiteral("table, frame, caption above"),
                       [](Harness &h) { table(h, true, 0, QStringLiteral("果物"), false); },
                       QStringLiteral("table|caption|td"), Look::Same, QString(), QString(), QString(), emptyRow};
    rows << CommandRow{QStringLiteral("table, left, caption below"),
                       [](Harness &h) { table(h, false, 1, QStringLiteral("果物"), true); },
                       QStringLiteral("table|caption|td"), Look::Same, QString(), QString(), QString(), emptyRow};
    rows << CommandRow{QStringLiteral("table, right, frame"), [](Harness &h) { table(h, true, 2, QString(), false); },
                       QStringLiteral("table|td"), Look::Same, QString(), QString(), QString(), emptyRow};
    rows << CommandRow{QStringLiteral("title"), [](Harness &h) {
                           selectSpan(h, QStringLiteral("<title>"), QStringLiteral("</title>\r\n"));
                           h.fakes().prompt->answers << QStringLiteral("私のページ");
                           click(h, "mnuTitle");
                       }};
    // A head made anew, then its charset declaration and title put in it.
    rows << CommandRow{QStringLiteral("head, then its declaration and title"), [](Harness &h) {
                           selectSpan(h, QStringLiteral("<head>"), QStringLiteral("</head>\r\n"));
                           click(h, "mnuHead");
                           h.select(find(h, QStringLiteral("<head>")) + 6, 0);
                           click(h, "mnuCharset");
                           h.fakes().prompt->answers << QStringLiteral("私のページ");
                           click(h, "mnuTitle");
                       }};
    rows << CommandRow{QStringLiteral("html element"), [](Harness &h) {
                           // A page whose html tags went missing gets them back.
                           const QString text = h.editor().Text();
                           const qsizetype start = text.indexOf(QStringLiteral("<html"));
                           h.select(start, text.indexOf(u'>', start) + 3 - start);
                           h.editor().setSelText(QString());
                           const QString end = QStringLiteral("</html>\r\n");
                           h.select(find(h, end), end.size());
                           h.editor().setSelText(QString());
                           selectSpan(h, QStringLiteral("<head>"), QStringLiteral("</body>\r\n"));
                           click(h, "mnuHTML");
                       }};
    // The template's declaration goes, and the command writes one after the title.
    rows << CommandRow{QStringLiteral("charset declaration"), [](Harness &h) {
                           const QString text = h.editor().Text();
                           const qsizetype start = text.indexOf(QStringLiteral("<meta"));
                           h.select(start, text.indexOf(u'>', start) + 3 - start);
                           h.editor().setSelText(QString());
                           const QString title = QStringLiteral("</title>\r\n");
                           h.select(find(h, title) + title.size(), 0);
                           click(h, "mnuCharset");
                       }};
    return rows;
}

} // namespace

const QList<CommandRow> &commandRows()
{
    static const QList<CommandRow> rows = makeRows();
    return rows;
}

} // namespace vorni::test
