#include "editing/findform.h"

#include "app/install.h"
#include "app/quon3.h"
#include "base/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

namespace vorni {

namespace {

QComboBox *historyField(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // The histories are kept by the dialog's own rules: Enter adds nothing, and typing
    // is not completed from them.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setMinimumContentsLength(28);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

QLabel *label(const QString &name, const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setBuddy(buddy);
    return l;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

bool holds(const QComboBox *history, const QString &text)
{
    return history->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

} // namespace

FindForm::FindForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("検索 / 置換"));

    m_search = historyField(QStringLiteral("Combo1(0)"), this);
    m_replacement = historyField(QStringLiteral("Combo1(1)"), this);
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("Combo2"));

    auto *frame = new QGroupBox(QStringLiteral("検索方法の指定"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    m_wholeWord = new QCheckBox(QStringLiteral("完全に一致する単語だけを検索(&O)"), frame);
    m_wholeWord->setObjectName(QStringLiteral("Check1(0)"));
    m_matchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&S)"), frame);
    m_matchCase->setObjectName(QStringLiteral("Check1(1)"));
    m_regex = new QCheckBox(QStringLiteral("正規表現"), frame);
    m_regex->setObjectName(QStringLiteral("Check1(2)"));
    m_regex->setChecked(FindMemory::of(window).regex);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(m_wholeWord);
    frameLayout->addWidget(m_matchCase);
    frameLayout->addWidget(m_regex);

    auto *fields = new QVBoxLayout;
    fields->addWidget(label(QStringLiteral("Label1(0)"), QStringLiteral("検索する文字列"), m_search, this));
    fields->addWidget(m_search);
    fields->addWidget(label(QStringLiteral("Label1(1)"), QStringLiteral("置換後の文字列"), m_replacement, this));
    fields->addWidget(m_replacement);
    auto *directionRow = new QHBoxLayout;
    directionRow->addWidget(label(QStringLiteral("Label1(2)"), QStringLiteral("検索する方向"), m_direction, this));
    directionRow->addWidget(m_direction, 1);
    fields->addLayout(directionRow);
    fields->addWidget(frame);
    fields->addStretch();

    // Created top to bottom, so Tab walks them as they stand.
    m_findNext = button(QStringLiteral("Command1(0)"), QStringLiteral("次を検索(&N)"), this);
    m_findNext->setDefault(true);
    m_cancel = button(QStringLiteral("Command2"), QStringLiteral("キャンセル"), this);
    m_replace = button(QStringLiteral("Command1(1)"), QStringLiteral("置換(&R)"), this);
    m_replaceAll = button(QStringLiteral("Command1(2)"), QStringLiteral("すべて置換(&L)"), this);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_replace);
    buttons->addWidget(m_replaceAll);
    buttons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    m_findNext->setEnabled(false);
    m_replace->setEnabled(false);
    m_replaceAll->setEnabled(false);

    // Load: each entry goes in at the top, then the first is chosen.
    m_direction->insertItem(0, QStringLiteral("上方向"));
    m_direction->insertItem(0, QStringLiteral("下方向"));
    m_direction->insertItem(0, QStringLiteral("全体"));
    m_direction->setCurrentIndex(0);
    applyRange();

    // Only edits run the button rule: picking a history entry changes the text too,
    // but through setText, which textEdited does not report.
    connect(m_search->lineEdit(), &QLineEdit::textEdited, this, &FindForm::applyButtons);
    connect(m_replacement->lineEdit(), &QLineEdit::textEdited, this, &FindForm::applyButtons);
    // activated: also when the entry already shown is chosen again.
    connect(m_direction, &QComboBox::activated, this, &FindForm::applyRange);
    connect(m_findNext, &QPushButton::clicked, this, &FindForm::findNext);
    connect(m_replace, &QPushButton::clicked, this, &FindForm::replace);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindForm::replaceAll);
    connect(m_cancel, &QPushButton::clicked, this, &FindForm::onCancel);
    connect(m_regex, &QCheckBox::toggled, this, [&window](bool on) { FindMemory::of(window).regex = on; });

    fixSize();
}

void FindForm::setSearchText(const QString &text)
{
    m_search->setEditText(text);
    applyButtons();
}

bool FindForm::usesRegex() const
{
    return m_regex->isChecked();
}

SearchDirection FindForm::direction() const
{
    switch (m_direction->currentIndex()) {
    case 1:
        return SearchDirection::Down;
    case 2:
        return SearchDirection::Up;
    default:
        return SearchDirection::Whole;
    }
}

void FindForm::applyRange()
{
    const EditorControl &editor = m_window.editor();
    m_range = SearchRange::forDirection(direction(), editor.SelStart(), editor.TextLength());
}

void FindForm::applyButtons()
{
    const ActionButtons b = actionButtons(m_search->currentText(), m_replacement->currentText());
    m_findNext->setEnabled(b.findNext);
    m_replace->setEnabled(b.replace);
    m_replaceAll->setEnabled(b.replace);
    applyRange();
}

qsizetype FindForm::find()
{
    if (!m_range.canFind(direction()))
        return -1;
    if (m_pattern)
        return findPattern(m_range.start, m_range.end, direction() == SearchDirection::Up);
    m_foundLength = m_search->currentText().size();
    return m_window.editor().Find(m_search->currentText(), m_range.start, m_range.end, m_options);
}

qsizetype FindForm::findPattern(qsizetype start, qsizetype end, bool upward)
{
    const RegexFind::Subject &text = subject();
    m_found = upward ? m_pattern->previous(text, end, start) : m_pattern->next(text, start, end);
    if (!m_found.found())
        return -1;
    EditorControl &editor = m_window.editor();
    editor.setSelStart(m_found.start);
    editor.setSelLength(m_found.length);
    m_foundLength = m_found.length;
    return m_found.start;
}

const RegexFind::Subject &FindForm::subject()
{
    // One copy of the text serves every search until the document changes: F3 after
    // F3 reads the text once. It goes with the dialog.
    const EditorControl &editor = m_window.editor();
    const quint64 changes = editor.textDocument().changes();
    if (!m_subject || m_textChanges != changes) {
        m_subject.reset();
        m_text = editor.Text();
        m_textChanges = changes;
        m_subject.emplace(m_text);
    }
    return *m_subject;
}

bool FindForm::patternUsable(bool replacing)
{
    m_pattern.reset();
    m_template.reset();
    if (!usesRegex())
        return true;
    // Said over the dialog, or over the window when F3 searches with the dialog hidden.
    QWidget *owner = isVisible() ? this : nullptr;
    RegexFind pattern(m_search->currentText(), m_matchCase->isChecked(), m_wholeWord->isChecked());
    if (const std::optional<RegexFind::Error> &e = pattern.error()) {
        m_window.message(messages::badPattern(e->message, e->offset + 1), MsgIcon::Exclamation, MsgButtons::Ok, owner);
        return false;
    }
    if (replacing) {
        RegexReplacement replacement(m_replacement->currentText(), pattern.groupCount());
        if (const std::optional<RegexFind::Error> &e = replacement.error()) {
            m_window.message(messages::badReplacement(e->message, e->offset + 1), MsgIcon::Exclamation, MsgButtons::Ok,
                             owner);
            return false;
        }
        m_template.emplace(std::move(replacement));
    }
    m_pattern.emplace(std::move(pattern));
    return true;
}

qsizetype FindForm::probe(bool replacing)
{
    m_options = vorni::searchOptions(m_wholeWord->isChecked(), m_matchCase->isChecked());
    if (!patternUsable(replacing))
        return -1;
    const qsizetype found = find();
    if (found < 0) {
        m_window.message(messages::searchFinished(), MsgIcon::Information, MsgButtons::Ok, this);
        return -1;
    }
    rememberSearch();
    return found;
}

void FindForm::findNext()
{
    const qsizetype found = probe(false);
    if (found < 0)
        return;
    focusMainWindow();
    m_range.step(direction(), found, m_foundLength);
}

bool FindForm::findAgain(bool upward)
{
    const QString text = m_search->currentText();
    if (text.isEmpty())
        return false;
    m_options = vorni::searchOptions(m_wholeWord->isChecked(), m_matchCase->isChecked());
    if (!patternUsable(false))
        return true;
    EditorControl &editor = m_window.editor();
    const qsizetype from = upward ? editor.SelStart() : editor.SelStart() + editor.SelLength();
    const qsizetype to = upward ? 0 : editor.TextLength();
    const qsizetype found = m_pattern ? findPattern(from, to, upward) : editor.Find(text, from, to, m_options);
    if (found < 0) {
        m_window.message(messages::searchFinished(), MsgIcon::Information);
        return true;
    }
    rememberSearch();
    return true;
}

void FindForm::replace()
{
    const qsizetype found = probe(true);
    if (found < 0)
        return;
    const QString replacement = m_template ? m_template->expand(m_found) : m_replacement->currentText();
    m_window.editor().setSelText(replacement);
    m_range.step(direction(), found, replacement.size());
    rememberReplacement();
    focusMainWindow();
}

void FindForm::replaceAll()
{
    if (probe(true) < 0)
        return;
    const QString replacement = m_replacement->currentText();
    const SearchDirection dir = direction();
    EditorControl &editor = m_window.editor();
    qsizetype count = 0;
    if (m_pattern) {
        count = replaceAllMatches();
    } else {
        // One undo step; the view follows once, at the end.
        EditorControl::BulkEdit bulk(editor);
        for (qsizetype found = find(); found >= 0; found = find()) {
            editor.setSelText(replacement);
            ++count;
            m_range.step(dir, found, replacement.size());
        }
    }
    // Over this dialog, which keeps the focus once the box is closed.
    m_window.message(messages::replaced(count), MsgIcon::Information, MsgButtons::Ok, this);
    rememberReplacement();
}

qsizetype FindForm::replaceAllMatches()
{
    // The occurrences of the range in the text as it stands, found one after another
    // as a downward search finds them, then replaced: a pattern never sees its own
    // replacements, and anchors and lookbehinds see the text as it was.
    const SearchDirection dir = direction();
    const bool upward = dir == SearchDirection::Up;
    const qsizetype lo = upward ? m_range.end : m_range.start;
    const qsizetype hi = upward ? m_range.start : m_range.end;
    struct Change
    {
        qsizetype start;
        qsizetype length;
        QString text;
    };
    std::vector<Change> changes;
    const RegexFind::Subject &text = subject();
    for (RegexFind::Match m = m_pattern->next(text, lo, hi); m.found(); m = m_pattern->next(text, m.end(), hi))
        changes.push_back({m.start, m.length, m_template->expand(m)});
    if (changes.empty())
        return 0;
    EditorControl &editor = m_window.editor();
    qsizetype shift = 0;
    qsizetype lastStart = 0;
    {
        // One undo step; the view follows once, at the end.
        EditorControl::BulkEdit bulk(editor);
        for (const Change &c : changes) {
            lastStart = c.start + shift;
            editor.setSelStart(lastStart);
            editor.setSelLength(c.length);
            editor.setSelText(c.text);
            shift += c.text.size() - c.length;
        }
    }
    // The range goes on as after the last of them replaced one at a time: upward the
    // first, whose place the others did not move.
    if (upward)
        m_range.step(dir, changes.front().start, changes.front().text.size());
    else
        m_range.step(dir, lastStart, changes.back().text.size());
    return qsizetype(changes.size());
}

void FindForm::rememberSearch()
{
    const QString text = m_search->currentText();
    if (!holds(m_search, text))
        m_search->addItem(text);
}

void FindForm::rememberReplacement()
{
    const QString text = m_replacement->currentText();
    if (!holds(m_replacement, text))
        m_replacement->insertItem(0, text);
}

void FindForm::focusMainWindow()
{
    m_window.activateWindow();
    m_window.editor().SetFocus();
}

FindMemory::FindMemory(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FindMemory"));
}

FindMemory &FindMemory::of(Quon3 &window)
{
    if (auto *memory = window.findChild<FindMemory *>(QStringLiteral("FindMemory"), Qt::FindDirectChildrenOnly))
        return *memory;
    return *new FindMemory(&window);
}

void installFindCommand(Quon3 &w)
{
    // F3 and Shift+F3 search again without the dialog; with nothing to search for yet
    // they open it.
    const auto again = [&w](bool upward) {
        FindForm *form = w.dialogs().find<FindForm>();
        if (!form || !form->findAgain(upward))
            w.click(QStringLiteral("mnuFind"));
    };
    w.setHandler(QStringLiteral("mnuFindNext"), [again] { again(false); });
    w.setHandler(QStringLiteral("mnuFindPrevious"), [again] { again(true); });
    w.setHandler(QStringLiteral("mnuFind"), [&w] {
        const QString selected = w.editor().SelText();
        FindForm &form = w.dialogs().ensure<FindForm>(w);
        if (!selected.isEmpty())
            form.setSearchText(selected);
        form.show();
        form.raise();
        form.activateWindow();
    });
}

} // namespace vorni
