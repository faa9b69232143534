#pragma once

#include "document/document.h"

#include <QPlainTextDocumentLayout>

namespace vorni {

// The editing area's document layout: Qt's, but a change that whoever asked will
// repaint itself (a line given new colours as it is typed into) is laid out once.
//
// Qt takes new formats for a block, set while an edit is being reported, for a change
// that reaches into the block after it, and drops the layouts of both: each such key
// would lay out the line after the edited one too.
//
// QPlainTextDocumentLayout is QtWidgets' (it lives in qplaintextedit.h), so the layout
// stays beside the widget; the Document reaches it through LineLayout.
class EditorLayout : public QPlainTextDocumentLayout, public LineLayout
{
    Q_OBJECT

public:
    explicit EditorLayout(QTextDocument *document);

    // The change being reported lies within this block: only it is laid out again, and
    // no update is asked for, since whoever calls this repaints the block and reports
    // a change of the document's size. For the next change only.
    void layOutAlone(const QTextBlock &block) override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    int m_alone = -1;
};

} // namespace vorni
