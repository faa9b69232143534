#pragma once

#include <QList>
#include <QWidget>

namespace vorni {

class EditorControl;

// The number margin at the left of the editing area: each line of the contract gets
// one number, at the top of its first row, so a long line laid out in segments is
// numbered once. Only the lines shown are painted (the view tells which, from the
// line at its top: nothing is counted down the text). The caret's line is drawn bold
// in the text colour, the others in a fainter one. A repaint of the text (a key
// typed) repaints the margin only where a number moved or changed.
class LineNumberMargin : public QWidget
{
    Q_OBJECT
public:
    explicit LineNumberMargin(EditorControl &editor);

    // Wide enough for the number of the document's last line.
    QSize sizeHint() const override;

    // A number as the last paint drew it: the line (from 1), its top in the margin, and
    // whether it is the caret's line.
    struct Painted
    {
        qsizetype line = 0;
        int top = 0;
        bool current = false;
    };
    const QList<Painted> &painted() const { return m_painted; }

    // The view changed what it shows (scrolled, laid out anew, a change of the text):
    // repaints where a number moved or changed.
    void followView();

signals:
    // The width the margin needs changed (more digits, another font).
    void widthChanged(int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The numbers shown now, where they stand.
    struct Number
    {
        qsizetype line = 0;
        int top = 0;
        bool operator==(const Number &) const = default;
    };
    QList<Number> numbersShown() const;
    qsizetype caretLine() const;
    void updateWidth();
    void followCaret();

    EditorControl &m_editor;
    int m_width = 0;
    int m_digits = 0;
    qsizetype m_caretLine = 0;
    QList<Painted> m_painted;
    // The numbers as the margin shows them, to tell whether a repaint of the text
    // moved any.
    QList<Number> m_shown;
};

} // namespace vorni
