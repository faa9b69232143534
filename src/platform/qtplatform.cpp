#include "platform/platform.h"

#include "platform/commondialog.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QAbstractButton>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

namespace vorni {

namespace {

// Runs a box or picker of the program modally over parent's window and hands that
// window the keyboard back once it closes.
int runBox(QDialog &box, QWidget *parent)
{
    const QPointer<QWidget> owner = parent ? parent->window() : nullptr;
    // Any window kept on top (the find dialog, the font size dialogs) would hide a box
    // of the normal layer, whichever window raised it, and the program would look
    // frozen behind it: the box shares that layer, where the newest window is topmost.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool overTopmost = std::any_of(windows.begin(), windows.end(), [&box](const QWidget *w) {
        return w != &box && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    if (overTopmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int result = box.exec();
    // The window manager may hand the focus to any window once the box goes; the
    // owner takes it back, and with it its own focus widget.
    if (owner && owner->isVisible())
        owner->activateWindow();
    return result;
}

class QtMessageBoxes : public MessageBoxes
{
public:
    MsgAnswer show(QWidget *parent, const QString &text, MsgIcon icon, MsgButtons buttons) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(QStringLiteral("Vorni"));
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        box.setText(shown);
        box.setIcon(icon == MsgIcon::Exclamation ? QMessageBox::Warning
                    : icon == MsgIcon::Question  ? QMessageBox::Question
                                                 : QMessageBox::Information);
        if (buttons == MsgButtons::YesNoCancel) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::Cancel);
        } else if (buttons == MsgButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
            box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        switch (runBox(box, parent)) {
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        case QMessageBox::Cancel: return MsgAnswer::Cancel;
        default:
            return buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel
                   : buttons == MsgButtons::YesNo     ? MsgAnswer::No
                                                      : MsgAnswer::Ok;
        }
    }
};

class QtInputPrompt : public InputPrompt
{
public:
    QString ask(QWidget *parent, const QString &message, const QString &title, const QString &defaultAnswer) override
    {
        QInputDialog prompt(parent);
        prompt.setInputMode(QInputDialog::TextInput);
        prompt.setWindowTitle(title);
        prompt.setLabelText(message);
        prompt.setTextValue(defaultAnswer);
        return runBox(prompt, parent) == QDialog::Accepted ? prompt.textValue() : QString();
    }
};

class QtClipboard : public Clipboard
{
public:
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
    bool hasText() const override
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText();
    }
};

class QtPrinter : public Printer
{
public:
    bool printText(const QString &text) override
    {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return false;
        QPrinter printer(info);
        if (!printer.isValid())
            return false;
        QTextDocument doc;
        QFont font;
        font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
        font.setPointSizeF(10.5);
        doc.setDefaultFont(font);
        QString plain = text;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        doc.setPlainText(plain + QLatin1Char('\n'));
        doc.print(&printer);
        return printer.printerState() != QPrinter::Error;
    }
};

// Qt reads the patterns from the last parenthesised part of a filter and matches them
// with the file system's letter case; the patterns are spelt case-blind here and that
// part is hidden, so the user sees the description as the program gives it.
QString qtFilter(const FileFilter &filter)
{
    QStringList patterns;
    for (const QString &p : filter.patterns) {
        // "*.*" means every file, names without a dot included.
        if (p == QLatin1String("*.*")) {
            patterns << QStringLiteral("*");
            continue;
        }
        QString blind;
        for (QChar c : p)
            blind += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
        patterns << blind;
    }
    return filter.description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Which filter a picker's filter text is: with the details hidden the picker hands
// back the description alone.
qsizetype filterIndex(const QStringList &names, const QList<FileFilter> &filters, const QString &text)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i] == text || filters[i].description.trimmed() == text.trimmed())
            return i;
    }
    return -1;
}

class QtPickers : public PickerBackend
{
public:
    std::optional<QString> openFile(QWidget *parent, const QList<FileFilter> &filters, const QString &initialPath) override
    {
        return run(parent, filters, initialPath, QFileDialog::AcceptOpen);
    }
    std::optional<QString> saveFile(QWidget *parent, const QList<FileFilter> &filters, const QString &initialPath) override
    {
        return run(parent, filters, initialPath, QFileDialog::AcceptSave);
    }
    int chosenFilter() const override { return m_chosenFilter; }
    std::optional<qint32> color(QWidget *parent, qint32 initial) override
    {
        QColorDialog dialog(QColor(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF), parent);
        if (runBox(dialog, parent) != QDialog::Accepted)
            return std::nullopt;
        const QColor c = dialog.selectedColor();
        if (!c.isValid())
            return std::nullopt;
        return qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
    std::optional<QFont> font(QWidget *parent, const QFont &initial) override
    {
        QFontDialog dialog(initial, parent);
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        if (runBox(dialog, parent) != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedFont();
    }

private:
    std::optional<QString> run(QWidget *parent, const QList<FileFilter> &filters, const QString &initialPath, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        QStringList names;
        for (const FileFilter &f : filters)
            names << qtFilter(f);
        if (!names.isEmpty())
            dialog.setNameFilters(names);
        if (mode == QFileDialog::AcceptSave && !filters.isEmpty()) {
            // Qt adds the extension itself, so that it also asks before replacing the
            // file the completed name points to.
            dialog.setDefaultSuffix(CommonDialog::defaultSuffix(filters.constFirst()));
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &names, &filters](const QString &f) {
                const qsizetype i = filterIndex(names, filters, f);
                dialog.setDefaultSuffix(i >= 0 ? CommonDialog::defaultSuffix(filters[i]) : QString());
            });
        }
        if (QFileInfo(initialPath).isDir())
            dialog.setDirectory(initialPath);
        else if (!initialPath.isEmpty())
            dialog.selectFile(initialPath);
        m_chosenFilter = -1;
        if (runBox(dialog, parent) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        m_chosenFilter = int(filterIndex(names, filters, dialog.selectedNameFilter()));
        return dialog.selectedFiles().constFirst();
    }

    int m_chosenFilter = -1;
};

class QtModalRunner : public ModalRunner
{
public:
    void runModal(QDialog &dialog) override
    {
        QPointer<QDialog> guard(&dialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        // A dialog leaves the loop by hiding itself (OK, Cancel) or by being destroyed.
        QEventLoop loop;
        QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        class HideWatcher : public QObject
        {
        public:
            explicit HideWatcher(QEventLoop &l) : m_loop(l) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Hide)
                    m_loop.quit();
                return false;
            }
            QEventLoop &m_loop;
        } watcher(loop);
        dialog.installEventFilter(&watcher);
        if (dialog.isVisible())
            loop.exec(QEventLoop::DialogExec);
        if (guard) {
            guard->removeEventFilter(&watcher);
            guard->setWindowModality(Qt::NonModal);
        }
    }
};

class QtPopupMenus : public PopupMenus
{
public:
    void popup(QMenu &menu) override { menu.exec(QCursor::pos()); }
};

class QtUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

Platform makeQtPlatform()
{
    Platform p;
    p.messages = std::make_unique<QtMessageBoxes>();
    p.prompt = std::make_unique<QtInputPrompt>();
    p.clipboard = std::make_unique<QtClipboard>();
    p.printer = std::make_unique<QtPrinter>();
    p.pickers = std::make_unique<QtPickers>();
    p.modal = std::make_unique<QtModalRunner>();
    p.popups = std::make_unique<QtPopupMenus>();
    p.urls = std::make_unique<QtUrlOpener>();
    return p;
}

} // namespace vorni
