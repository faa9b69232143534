#pragma once

#include <QPlainTextDocumentLayout>

namespace vorni {

// The editing area's document layout: Qt's, but a change that whoever asked will
// repaint itself (a line given new colours as it is typed into) is laid out once.
//
// Qt takes new formats for a block, set while an edit is being reported, for a change
// that reaches into the block after it: it drops the layouts of both, and then of the
// edited block once more, so each such key would lay lines out three times.
class EditorLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit EditorLayout(QTextDocument *document);

    // The change being reported lies within this block, which keeps its line count
    // guess until laid out, and whoever calls this repaints the block and reports a
    // change of the document's size. For the next change only.
    void layOutAlone(const QTextBlock &block);

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    int m_alone = -1;
};

} // namespace vorni
