#pragma once

#include "app/dialogregistry.h"
#include "dialogkit/vornidialog.h"
#include "editing/searchrange.h"
#include "search/regexfind.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vorni {

class Quon3;

// FindForm: searches the main window's editor and replaces occurrences, one at a time
// or all at once. Modeless: the user goes on editing while it is open. Cancel only
// hides it, so texts, histories, options, direction and range last until its close box;
// the choice of 正規表現 lasts for the run (FindMemory). With it the search text is a
// regular expression (search/regexfind.h) over the contract's text.
class FindForm : public VorniDialog
{
    Q_OBJECT
public:
    static constexpr DialogId kId = DialogId::FindForm;

    explicit FindForm(Quon3 &window);

    // The program's setting of the search text; counts as an edit of the field.
    void setSearchText(const QString &text);

    // Searches for the dialog's search text from the caret, with its options, without
    // showing it: downward from the selection's end or upward from its start. False
    // when there is no search text.
    bool findAgain(bool upward);

    // SearchStart and SearchEnd as they stand.
    SearchRange range() const { return m_range; }
    // SearchOptions as the last click of an action button set them.
    int searchOptions() const { return m_options; }

    // Whether 正規表現 is ticked.
    bool usesRegex() const;

private:
    SearchDirection direction() const;
    void applyRange();
    void applyButtons();
    // Steps shared by the three actions: reads the options and searches once. Returns
    // the position found, or -1 after saying that the search has ended or that the
    // pattern (or, replacing, the replacement) cannot be used.
    qsizetype probe(bool replacing);
    // A pattern or replacement that cannot be used is said here; false then.
    bool patternUsable(bool replacing);
    // The next occurrence in the range, selected; its position or -1. m_foundLength
    // holds its length and, for a regular expression, m_found the match.
    qsizetype find();
    qsizetype findPattern(qsizetype start, qsizetype end, bool upward);
    // The contract's text the pattern is matched in, taken anew after each change.
    const RegexFind::Subject &subject();
    // Replace All with a pattern; the count replaced.
    qsizetype replaceAllMatches();
    void findNext();
    void replace();
    void replaceAll();
    void rememberSearch();
    void rememberReplacement();
    void focusMainWindow();

    Quon3 &m_window;
    QComboBox *m_search = nullptr;
    QComboBox *m_replacement = nullptr;
    QComboBox *m_direction = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_regex = nullptr;
    QPushButton *m_findNext = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_replaceAll = nullptr;
    QPushButton *m_cancel = nullptr;
    SearchRange m_range;
    int m_options = 0;
    qsizetype m_foundLength = 0;
    // The pattern read by the last click, and the occurrence it found last.
    std::optional<RegexFind> m_pattern;
    std::optional<RegexReplacement> m_template;
    RegexFind::Match m_found;
    QString m_text;
    quint64 m_textChanges = ~quint64(0);
    std::optional<RegexFind::Subject> m_subject;
};

// What the find dialog keeps past its close box for the rest of the run: whether
// 正規表現 was ticked. The main window's child named "FindMemory".
class FindMemory : public QObject
{
    Q_OBJECT
public:
    static FindMemory &of(Quon3 &window);
    bool regex = false;

private:
    explicit FindMemory(QObject *parent);
};

} // namespace vorni
